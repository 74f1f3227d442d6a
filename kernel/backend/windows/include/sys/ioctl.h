// The terminal's width, as the console tells it.
#pragma once

struct winsize {
  unsigned short ws_row, ws_col, ws_xpixel, ws_ypixel;
};
#define TIOCGWINSZ 0x5413

#ifdef __cplusplus
extern "C" {
#endif
int ioctl(int fd, unsigned long request, struct winsize* size);
#ifdef __cplusplus
}
#endif
