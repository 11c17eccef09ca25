#include "text/FontFaces.h"

#include <QList>
#include <QString>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

namespace lv {

namespace {

struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct ObjectSetDeleter {
    void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};

std::string stringOf(FcPattern* pattern, const char* object)
{
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || !value) return {};
    return reinterpret_cast<const char*>(value);
}

// Faces with the given PostScript name, or all of them.
std::unique_ptr<FcFontSet, FontSetDeleter> listFaces(const std::string* postScriptName, bool withCharset)
{
    std::unique_ptr<FcPattern, PatternDeleter> pattern(FcPatternCreate());
    if (!pattern) return nullptr;
    if (postScriptName)
        FcPatternAddString(pattern.get(), FC_POSTSCRIPT_NAME,
                           reinterpret_cast<const FcChar8*>(postScriptName->c_str()));
    std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(
        withCharset ? FcObjectSetBuild(FC_POSTSCRIPT_NAME, FC_FAMILY, FC_STYLE, FC_CHARSET, nullptr)
                    : FcObjectSetBuild(FC_POSTSCRIPT_NAME, FC_FAMILY, FC_STYLE, nullptr));
    if (!objects) return nullptr;
    return std::unique_ptr<FcFontSet, FontSetDeleter>(FcFontList(nullptr, pattern.get(), objects.get()));
}

FontFace faceOf(FcPattern* pattern)
{
    return FontFace{stringOf(pattern, FC_POSTSCRIPT_NAME), stringOf(pattern, FC_FAMILY), stringOf(pattern, FC_STYLE)};
}

// Looking a name up costs a fontconfig query; text layout asks for the same
// few names over and over.
std::mutex lookupLock;
std::map<std::string, std::optional<FontFace>, std::less<>>& lookups()
{
    static std::map<std::string, std::optional<FontFace>, std::less<>> cache;
    return cache;
}

} // namespace

std::vector<FontFace> installedFontFaces()
{
    std::vector<FontFace> faces;
    const auto set = listFaces(nullptr, false);
    if (!set) return faces;
    faces.reserve(size_t(set->nfont));
    for (int i = 0; i < set->nfont; ++i) {
        FontFace face = faceOf(set->fonts[i]);
        if (!face.postScriptName.empty()) faces.push_back(std::move(face));
    }
    std::sort(faces.begin(), faces.end(),
              [](const FontFace& a, const FontFace& b) { return a.postScriptName < b.postScriptName; });
    faces.erase(std::unique(faces.begin(), faces.end(),
                            [](const FontFace& a, const FontFace& b) { return a.postScriptName == b.postScriptName; }),
                faces.end());
    return faces;
}

std::optional<FontFace> fontFaceNamed(const std::string& postScriptName)
{
    if (postScriptName.empty()) return std::nullopt;
    {
        std::lock_guard lock(lookupLock);
        if (const auto it = lookups().find(postScriptName); it != lookups().end()) return it->second;
    }
    std::optional<FontFace> found;
    if (const auto set = listFaces(&postScriptName, false); set && set->nfont > 0) found = faceOf(set->fonts[0]);
    std::lock_guard lock(lookupLock);
    lookups().emplace(postScriptName, found);
    return found;
}

bool fontFaceDrawsLetters(const std::string& postScriptName, const std::string& text)
{
    const auto set = listFaces(&postScriptName, true);
    if (!set || set->nfont == 0) return false;
    FcCharSet* charset = nullptr;
    if (FcPatternGetCharSet(set->fonts[0], FC_CHARSET, 0, &charset) != FcResultMatch || !charset) return false;
    const QString letters = QString::fromStdString(text);
    for (const char32_t c : letters.toUcs4())
        if (QChar::isLetter(c) && !FcCharSetHasChar(charset, FcChar32(c))) return false;
    return true;
}

} // namespace lv
