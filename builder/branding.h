// [Branding]: what the installer's own file shows of the product — its icon, the picture at the
// wizard's left and the version texts that Windows shows in the file's properties. The builder
// writes them into the resources of the setup program it packs; a project without the section
// gets the setup program as it is.
//
//   [Branding]
//   Icon = artwork\product.ico           ; an .ico file, any sizes it holds
//   WizardPicture = artwork\side.bmp     ; a .bmp file, 122 x 262 pixels at 100 %
//   ProductName = Quarrix Notes          ; default: [Global] ApplicationName
//   ProductVersion = 2.1.0               ; one to four numbers up to 65535; default 1.0.0.0
//   CompanyName = Quarrix Software
//   FileDescription = Quarrix Notes Setup ; default: the product name and " Setup"
//   LegalCopyright = (c) 2026 Quarrix Software
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CFileParser;

namespace builder {

struct BrandingProblem {
    int line;  // one-based line of the project file
    std::string message;
};

struct Branding {
    std::string iconPath;                    // empty: the setup program's own icon
    std::vector<std::uint8_t> icon;          // the .ico file
    std::string picturePath;                 // empty: the setup program's own picture
    std::vector<std::uint8_t> picture;       // the .bmp file
    std::vector<std::uint8_t> version;       // a version resource; empty: the setup program's own

    bool Empty() const { return icon.empty() && picture.empty() && version.empty(); }
};

// The keys of [Branding], for the project check's list of known keys.
extern const char* const kBrandingKeys[7];

// Reads [Branding] from a loaded project and the files it names (relative to projectFolder).
// Every value that cannot be used is a problem: a file that is missing or unreadable or not an
// icon or bitmap of a kind Windows loads, a version that is not one to four numbers.
Branding ReadBranding(const CFileParser& project, const std::string& projectFolder,
                      std::vector<BrandingProblem>* problems);

// The program image with the branding's icon (both icons of the background window's class),
// wizard picture and version resource in place of its own. Throws ResourceError.
std::vector<std::uint8_t> BrandProgramImage(const std::vector<std::uint8_t>& image, const Branding& branding);

// Checks an .ico or .bmp file's bytes: "" when Windows can load it, else what is wrong.
std::string IconFileProblem(const std::vector<std::uint8_t>& file);
std::string BitmapFileProblem(const std::vector<std::uint8_t>& file);

}  // namespace builder
