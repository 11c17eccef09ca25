/*
 * Writes and reads a text style through three field tables, with the two run tables nested as
 * arrays inside the style's own table. Both directions use the same tables, so a key or codec
 * changed here changes writing and reading together.
 */
#include "model/LayerTextJson.h"

#include "model/ModelJson.h"

namespace lv {

namespace {

// Location and length are stored as they are, in UTF-16 units: location 2 with length 3 covers
// units 2, 3 and 4.
constexpr auto colorRunFields = json::table<LayerTextColorRun>("the colour run",
    json::field("location", &LayerTextColorRun::location),
    json::field("length", &LayerTextColorRun::length),
    json::field("red", &LayerTextColorRun::red),
    json::field("green", &LayerTextColorRun::green),
    json::field("blue", &LayerTextColorRun::blue));

constexpr auto fontRunFields = json::table<LayerTextFontRun>("the font run",
    json::field("location", &LayerTextFontRun::location),
    json::field("length", &LayerTextFontRun::length),
    json::field("fontName", &LayerTextFontRun::fontName));

// Built at compile time from the two run tables, which therefore have to be declared above it.
constexpr auto styleFields = json::table<LayerTextStyle>("the text style",
    json::field("content", &LayerTextStyle::content),
    json::field("fontName", &LayerTextStyle::fontName),
    json::field("fontSize", &LayerTextStyle::fontSize),
    json::field("red", &LayerTextStyle::red),
    json::field("green", &LayerTextStyle::green),
    json::field("blue", &LayerTextStyle::blue),
    json::field("alignment", &LayerTextStyle::alignment, json::enumeration(parseTextAlignment)),
    json::field("tracking", &LayerTextStyle::tracking),
    json::field("leading", &LayerTextStyle::leading),
    json::field("boxSize", &LayerTextStyle::boxSize, modeljson::sizeCodec),
    json::field("colorRuns", &LayerTextStyle::colorRuns, json::arrayOf(json::object(colorRunFields))),
    json::field("fontRuns", &LayerTextStyle::fontRuns, json::arrayOf(json::object(fontRunFields))));

} // namespace

StoredJson toJson(const LayerTextStyle& style) { return json::encode(style, styleFields); }

Expected<LayerTextStyle, std::string> layerTextStyleFromJson(const nlohmann::json& j) { return json::decode(j, styleFields); }

} // namespace lv
