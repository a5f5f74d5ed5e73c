// The library's message table: format descriptions, error messages and the
// texts of the progress stages. Messages with "%s" are filled with Format.
#pragma once

// Descriptions of formats.
inline constexpr const char* gesAllImages = "Toutes les images";
// A description registered with TFileFormatList ends up in the string GetGraphicFilter builds,
// where a vertical bar separates the fields. These texts must therefore contain no bar, or the
// dialog's pairs of text and pattern would shift.
inline constexpr const char* gesBitmaps = "Bitmaps Windows";
inline constexpr const char* gesRLEBitmaps = "Bitmaps Windows (Run length encoded)";
inline constexpr const char* gesDIBs = "Bitmaps Windows (Device independant)";
inline constexpr const char* gesEPS = "Postcript encapsulé";
inline constexpr const char* gesIcons = "Icone Windows";
inline constexpr const char* gesMetaFiles = "Metafiles Windows";
inline constexpr const char* gesEnhancedMetaFiles = "Metafiles Windows améliorés";
// The four JPEG texts differ in their wording, so a sorted filter list keeps them as four entries.
// Texts that differ only in case would fall together into one, with the pattern of the first.
inline constexpr const char* gesJPGImages = "Images JPG";
inline constexpr const char* gesJPEGImages = "Images JPEG";
inline constexpr const char* gesJPEImages = "Images JPE";
inline constexpr const char* gesJFIFImages = "Images JFIF";
inline constexpr const char* gesTruevision = "Images Truevision";
inline constexpr const char* gesTIFF = "Images Tagged image file format";
inline constexpr const char* gesMacTIFF = "Images TIFF Macintosh";
inline constexpr const char* gesPCTIF = "Images PC TIF";
inline constexpr const char* gesGFIFax = "Images GFI fax";
inline constexpr const char* gesSGI = "Images SGI";
inline constexpr const char* gesSGITrueColor = "Images SGI true color";
inline constexpr const char* gesSGITrueColorAlpha = "Images SGI true color avec canal alpha";
inline constexpr const char* gesSGIMono = "Images SGI noir/blanc";
inline constexpr const char* gesZSoft = "Images ZSoft Paintbrush";
inline constexpr const char* gesZSoftWord = "Capture d'ecrant Word 5.x";
inline constexpr const char* gesAliasWaveFront = "Images Alias/Wavefront";
inline constexpr const char* gesPhotoshop = "Images Photoshop";
inline constexpr const char* gesPortable = "Images Portable map";
inline constexpr const char* gesPortablePixel = "Images Portable pixel map";
inline constexpr const char* gesPortableGray = "Images Portable gray map";
inline constexpr const char* gesPortableMono = "Images Portable bitmap";
inline constexpr const char* gesAutoDesk = "Images Autodesk";
inline constexpr const char* gesKodakPhotoCD = "Images Kodak Photo-CD";
inline constexpr const char* gesCompuserve = "Images CompuServe";
inline constexpr const char* gesHalo = "Images Dr. Halo";
inline constexpr const char* gesPaintShopPro = "Images Paintshop Pro";
inline constexpr const char* gesPortableNetworkGraphic = "Images Portable network graphic";

// Errors and progress stages.
inline constexpr const char* gesRegistration = "Tentative de re-enregistrement des fichiers %s.";
// The one placeholder takes the file type: with "PNG" the second sentence reads "Format de fichier
// PNG invalide ou inattendue."
inline constexpr const char* gesInvalidImage = "Ne peux pas charger l'image. Format de fichier %s invalide ou inattendue.";
inline constexpr const char* gesInvalidColorFormat = "Format de couleur invalide dans le fichier %s.";
inline constexpr const char* gesStreamReadError = "Erreur de lecture de flux dans le fichier %s.";
inline constexpr const char* gesUnsupportedImage = "Ne peux pas charger l'image. Format de fichier %s non supporté.";
// Takes two strings, first the feature and then the file type. The words after the first
// placeholder begin with "pas supporté", so the feature text has to bring the subject, the verb
// and the first half of the negation.
inline constexpr const char* gesUnsupportedFeature = "Ne peux pas charger l'image. %s pas supporté par les fichiers %s.";
inline constexpr const char* gesInvalidCRC = "Ne peux pas charger l'image. Erreur de CRC dans le fichier %s.";
inline constexpr const char* gesCompression = "Ne peux pas charger l'image. Erreur de compression dans le fichier %s.";
inline constexpr const char* gesExtraCompressedData = "Ne peux pas charger l'image. Surplus de données compressé trouvé dans le fichier %s.";
// Arguments go in the order string, number, number: the file type comes before the two dimensions.
inline constexpr const char* gesImageDataTooShort = "Ne peux pas charger l'image. Les données du fichier %s ne peuvent pas remplir une image de %d x %d pixels.";
inline constexpr const char* gesCompressedDataTooShort = "Ne peux pas charger l'image. Les données compressées du fichier %s s'arrêtent avant la fin de l'image.";
inline constexpr const char* gesInvalidPalette = "Ne peux pas charger l'image. La palette du fichier %s est invalide.";
// Here the two dimensions come first and the file type last, the reverse of gesImageDataTooShort;
// swapping the arguments would pair a number with "%s".
inline constexpr const char* gesImageTooLargeToSave = "Ne peux pas enregistrer l'image. %d x %d pixels dépassent la taille maximale d'un fichier %s.";
// Has no placeholder, since the format is named in the text itself.
inline constexpr const char* gesUnknownCriticalChunk = "Ne peux pas charger l'image PNG. Morceau inattendue, mais critique détecté.";
// This and the next three are sentence openings, not whole messages. They fit the first
// placeholder of gesUnsupportedFeature: "Le procédé de compression n'est" followed by "pas
// supporté par les fichiers TIFF." A translation has to change the openings and that message
// together.
inline constexpr const char* gesCompressionScheme = "Le procédé de compression n'est";
inline constexpr const char* gesPCDImageSize = "Les taille d'images différentes de Base16, Base4 ou Base ne sont";
inline constexpr const char* gesRLAPixelFormat = "Les format d'images différents de RGB ou RGBA ne sont";
inline constexpr const char* gesPSPFileType = "Les fichiers de version différents de 3 ou 4 ne sont";
// A complete sentence again, to be used without arguments.
inline constexpr const char* gesIndexedNotSupported = "La conversion entre les formats de pixels indexé et non-indexé n'est pas supportée.";
inline constexpr const char* gesConversionUnsupported = "la conversion des couleurs a échoué. Méthode approprié non trouvé.";
inline constexpr const char* gesInvalidSampleDepth = "Profondeur des couleurs invalide. Elle doit être de 1, 2, 4, 8, or 16 bits par échantillon.";
inline constexpr const char* gesInvalidPixelDepth = "La profondeur des pixels de l'échantillon ne correspond pas au format des couleurs.";
// In the terms of this text, horizontal 2 with vertical 1 is accepted, horizontal 1 with vertical
// 2 is not.
inline constexpr const char* gesVerticalSubSamplingError = "Vertical subsampling value must be <= horizontal subsampling value.";
inline constexpr const char* gesInvalidSubSampling = "Subsampling value is invalid. Allowed are 1, 2 and 4.";
inline constexpr const char* gesPreparing = "Prepare...";
inline constexpr const char* gesLoadingData = "Charge données...";
inline constexpr const char* gesUpsampling = "Upsampling...";
inline constexpr const char* gesTransfering = "Transfere...";
inline constexpr const char* gesLZ77Error = "LZ77 decompression error.";
// TTIFFJPEGDecoder shows this one in a message box instead of raising it, when a strip's data end
// early.
inline constexpr const char* gesJPEGEOI = "JPEG decompression error. Unexpected end of input.";
// Raised by TTIFFJPEGDecoder for three conditions: a frame whose width or height differs from the
// strip's, a frame that AdmitFrame turns down, and a decoded row wider than LineBytes.
inline constexpr const char* gesJPEGStripSize = "Improper JPEG strip/tile size.";
// The frame must have SampleCount components, or exactly one when the planes are stored
// separately.
inline constexpr const char* gesJPEGComponentCount = "Improper JPEG component count.";
inline constexpr const char* gesJPEGDataPrecision = "Improper JPEG data precision.";
// Raised when the first component's factors differ from the TIFF subsampling, or when another
// component's are not 1x1.
inline constexpr const char* gesJPEGSamplingFactors = "Improper JPEG sampling factors.";
// Covers both a JPEGTables field that libjpeg cannot read and one that holds an image besides the
// tables.
inline constexpr const char* gesJPEGBogusTableField = "Bogus JPEG tables field.";
// Raised when the output size is not a multiple of the row size, and also when the row size is 0.
inline constexpr const char* gesJPEGFractionalLine = "Fractional JPEG scanline unsupported.";
// Passed as the second argument of the message box whose text is gesJPEGEOI.
inline constexpr const char* gesWarning = "Attention";
