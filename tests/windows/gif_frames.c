/* Decodes a GIF with giflib and prints what a viewer shows of it: the screen's size, then for
 * every image its place, delay, disposal and pixels as RGB, transparent ones as "-". Two GIFs
 * with the same output show the same pictures. Usage: gif_frames FILE */
#include <gif_lib.h>
#include <stdio.h>

int main(int argc, char** argv) {
  int error = 0;
  GifFileType* gif = argc == 2 ? DGifOpenFileName(argv[1], &error) : NULL;
  if (gif == NULL || DGifSlurp(gif) != GIF_OK) {
    fprintf(stderr, "gif_frames: cannot decode %s\n", argc == 2 ? argv[1] : "(no file)");
    return 1;
  }
  printf("screen %d x %d, %d images\n", gif->SWidth, gif->SHeight, gif->ImageCount);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage* image = &gif->SavedImages[i];
    const GifImageDesc* d = &image->ImageDesc;
    GraphicsControlBlock gcb = {0, 0, 0, NO_TRANSPARENT_COLOR};
    DGifSavedExtensionToGCB(gif, i, &gcb);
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
  DGifCloseFile(gif, &error);
  return 0;
}
