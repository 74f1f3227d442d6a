/* Decodes a GIF with giflib. Usage:
 *   gif_frames FILE           what a viewer shows of it: the screen's size, then for every image
 *                             its place, delay, disposal and pixels as RGB, transparent ones as
 *                             "-". Two GIFs with the same output show the same pictures.
 *   gif_frames --find PICTURE FILM
 *                             the number (from 0) of every image of FILM whose whole screen,
 *                             once shown, is PICTURE's, pixel for pixel: where a snapshot
 *                             stands in a film. */
#include <gif_lib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int Describe(const GifFileType* gif) {
  printf("screen %d x %d, %d images\n", gif->SWidth, gif->SHeight, gif->ImageCount);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage* image = &gif->SavedImages[i];
    const GifImageDesc* d = &image->ImageDesc;
    GraphicsControlBlock gcb = {0, 0, 0, NO_TRANSPARENT_COLOR};
    DGifSavedExtensionToGCB((GifFileType*)gif, i, &gcb);
    const ColorMapObject* map = d->ColorMap ? d->ColorMap : gif->SColorMap;
    printf("image %d at %d,%d size %dx%d delay %d disposal %d\n", i, d->Left, d->Top, d->Width,
           d->Height, gcb.DelayTime, gcb.DisposalMode);
    for (long p = 0; p < (long)d->Width * d->Height; ++p) {
      const int index = image->RasterBits[p];
      if (index == gcb.TransparentColor || map == NULL || index >= map->ColorCount) {
        fputs("-\n", stdout);
      } else {
        const GifColorType c = map->Colors[index];
        printf("%02x%02x%02x\n", c.Red, c.Green, c.Blue);
      }
    }
  }
  return 0;
}

/* The whole screen once each image is shown, as a viewer composes them from black: calls
 * shown(screen, index, context) for each image and stops when it returns nonzero. */
typedef int (*Shown)(const unsigned char* screen, int index, void* context);
static int Compose(const GifFileType* gif, Shown shown, void* context) {
  const long w = gif->SWidth, h = gif->SHeight, bytes = w * h * 3;
  unsigned char* screen = calloc((size_t)bytes, 1);
  unsigned char* saved = calloc((size_t)bytes, 1);
  int stopped = 0;
  for (int i = 0; screen && saved && i < gif->ImageCount && !stopped; ++i) {
    const SavedImage* image = &gif->SavedImages[i];
    const GifImageDesc* d = &image->ImageDesc;
    GraphicsControlBlock gcb = {0, 0, 0, NO_TRANSPARENT_COLOR};
    DGifSavedExtensionToGCB((GifFileType*)gif, i, &gcb);
    const ColorMapObject* map = d->ColorMap ? d->ColorMap : gif->SColorMap;
    if (gcb.DisposalMode == DISPOSE_PREVIOUS) memcpy(saved, screen, (size_t)bytes);
    for (long y = 0; y < d->Height; ++y)
      for (long x = 0; x < d->Width; ++x) {
        const long sx = d->Left + x, sy = d->Top + y;
        const int index = image->RasterBits[y * d->Width + x];
        if (sx >= w || sy >= h || index == gcb.TransparentColor || !map || index >= map->ColorCount)
          continue;
        unsigned char* p = screen + (sy * w + sx) * 3;
        p[0] = map->Colors[index].Red;
        p[1] = map->Colors[index].Green;
        p[2] = map->Colors[index].Blue;
      }
    stopped = shown(screen, i, context);
    if (gcb.DisposalMode == DISPOSE_BACKGROUND)
      for (long y = d->Top; y < d->Top + d->Height && y < h; ++y)
        for (long x = d->Left; x < d->Left + d->Width && x < w; ++x) memset(screen + (y * w + x) * 3, 0, 3);
    else if (gcb.DisposalMode == DISPOSE_PREVIOUS)
      memcpy(screen, saved, (size_t)bytes);
  }
  free(screen);
  free(saved);
  return stopped;
}

struct Kept {
  unsigned char* copy;
  long bytes;
};

static int Keep(const unsigned char* screen, int index, void* context) {
  struct Kept* kept = context;
  (void)index;
  kept->copy = malloc((size_t)kept->bytes);
  if (kept->copy) memcpy(kept->copy, screen, (size_t)kept->bytes);
  return 1;
}

static int PrintIfEqual(const unsigned char* screen, int index, void* context) {
  const struct Kept* wanted = context;
  if (memcmp(screen, wanted->copy, (size_t)wanted->bytes) == 0) printf("%d\n", index);
  return 0;
}

/* Prints the number of every image of film whose screen equals picture's first. */
static int Find(const GifFileType* picture, const GifFileType* film) {
  if (picture->SWidth != film->SWidth || picture->SHeight != film->SHeight) return 0;
  struct Kept kept = {NULL, 3L * picture->SWidth * picture->SHeight};
  Compose(picture, Keep, &kept);
  if (!kept.copy) return 1;
  Compose(film, PrintIfEqual, &kept);
  free(kept.copy);
  return 0;
}

static GifFileType* Open(const char* name) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(name, &error);
  if (gif == NULL || DGifSlurp(gif) != GIF_OK) {
    fprintf(stderr, "gif_frames: cannot decode %s\n", name);
    return NULL;
  }
  return gif;
}

int main(int argc, char** argv) {
  int error = 0;
  if (argc == 4 && strcmp(argv[1], "--find") == 0) {
    GifFileType* picture = Open(argv[2]);
    GifFileType* film = picture ? Open(argv[3]) : NULL;
    const int status = film ? Find(picture, film) : 1;
    if (picture) DGifCloseFile(picture, &error);
    if (film) DGifCloseFile(film, &error);
    return status;
  }
  GifFileType* gif = argc == 2 ? Open(argv[1]) : NULL;
  if (gif == NULL) return 1;
  Describe(gif);
  DGifCloseFile(gif, &error);
  return 0;
}
