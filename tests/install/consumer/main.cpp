// Prints the size of a picture and the class that read it.
#include <iostream>

#include "ZuridurAr/FileFormatList.h"
#include "platform/Picture.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  TZuridurArLibrary Library;
  try {
    TPicture Picture;
    Picture.LoadFromFile(argv[1]);
    const TBitmap& Bitmap = *Picture.Bitmap();
    std::cout << Bitmap.Width() << "x" << Bitmap.Height() << " " << Picture.Graphic()->ClassType()->ClassName << "\n";
  } catch (const std::exception& E) {
    std::cerr << E.what() << "\n";
    return 1;
  }
  return 0;
}
