#pragma once
// The installed font faces, found through fontconfig, and the one rule for
// what a font name in a text style means: the PostScript name of a face
// ("DejaVuSans-Bold", as the font picker lists them and Photoshop files store
// them) or, failing that, a family name ("DejaVu Sans"). Safe on any thread.

#include <optional>
#include <string>
#include <vector>

namespace lv {

struct FontFace {
    std::string postScriptName;
    std::string family; // fontconfig's first family name of the face
    std::string style;  // and its first style name ("Bold Oblique")
    friend bool operator==(const FontFace&, const FontFace&) = default;
};

// Every installed face with a PostScript name, sorted by that name in plain
// byte order (upper-case letters before lower-case), each name once.
std::vector<FontFace> installedFontFaces();

// The face of that PostScript name; none when no installed face has it.
std::optional<FontFace> fontFaceNamed(const std::string& postScriptName);

// Whether the face draws every letter (Unicode alphabetic character) of the
// text; true for a text without letters. False for a face not installed.
bool fontFaceDrawsLetters(const std::string& postScriptName, const std::string& text);

} // namespace lv
