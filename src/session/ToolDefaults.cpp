/*
 * Loads the switches a session starts with in one pass over the store, and writes the grid's
 * values back key by key. Loading goes through small readers that add the key prefix and a
 * fallback, so the result is complete even when nothing is stored; the grid writers call the store
 * directly and spell the full keys. Both sides must therefore agree on each grid key and on the
 * text of each enum. The store behind them is backed by QSettings, or does nothing when the
 * standard one is asked for during tests.
 */
#include "session/ToolDefaults.h"

#include <QSettings>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace lv {

namespace {

// The size is passed along because a string_view need not end in a NUL.
QString qKey(std::string_view key) { return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())); }

// Settings files keep every value as text, so a stored value is taken as a
// Boolean only when it is exactly what the writer stores for one, and as an
// integer only when it is a whole decimal number in range.
class QSettingsToolDefaults final : public ToolDefaultsStore {
public:
    explicit QSettingsToolDefaults(std::unique_ptr<QSettings> settings) : settings_(std::move(settings)) {}

    std::optional<bool> readBool(std::string_view key) const override
    {
        const QVariant v = settings_->value(qKey(key));
        if (!v.isValid()) return std::nullopt;
        if (v.typeId() == QMetaType::Bool) return v.toBool();
        if (v.typeId() != QMetaType::QString) return std::nullopt;
        const QString s = v.toString();
        if (s == QLatin1String("true")) return true;
        if (s == QLatin1String("false")) return false;
        return std::nullopt;
    }

    std::optional<int64_t> readInt(std::string_view key) const override
    {
        const QVariant v = settings_->value(qKey(key));
        if (!v.isValid()) return std::nullopt;
        // A number set in this process can come back as LongLong, while one loaded from an INI
        // file comes back as text, so both are accepted. A variant holding a double falls to the
        // default case and reads as nothing.
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
            return v.toLongLong();
        case QMetaType::QString: {
            const std::string s = v.toString().toStdString();
            int64_t value = 0;
            const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
            if (error != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
            return value;
        }
        default:
            return std::nullopt;
        }
    }

    std::optional<std::string> readString(std::string_view key) const override
    {
        const QVariant v = settings_->value(qKey(key));
        // The type is compared, not converted: QVariant would turn the integer 45 into text, and
        // unquoted commas in an INI file yield a list, but neither counts as a string here.
        if (!v.isValid() || v.typeId() != QMetaType::QString) return std::nullopt;
        return v.toString().toStdString();
    }

    void writeBool(std::string_view key, bool value) override { settings_->setValue(qKey(key), value); }
    void writeInt(std::string_view key, int64_t value) override
    {
        settings_->setValue(qKey(key), static_cast<qlonglong>(value));
    }
    void writeString(std::string_view key, std::string_view value) override
    {
        settings_->setValue(qKey(key), QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
    }

private:
    std::unique_ptr<QSettings> settings_;
};

// Reads nothing and writes nothing.
class InertToolDefaults final : public ToolDefaultsStore {
public:
    std::optional<bool> readBool(std::string_view) const override { return std::nullopt; }
    std::optional<int64_t> readInt(std::string_view) const override { return std::nullopt; }
    std::optional<std::string> readString(std::string_view) const override { return std::nullopt; }
    void writeBool(std::string_view, bool) override {}
    void writeInt(std::string_view, int64_t) override {}
    void writeString(std::string_view, std::string_view) override {}
};

// Takes the name without the prefix: grid becomes tool.grid, while passing tool.grid would look up
// tool.tool.grid.
std::string toolKey(std::string_view name) { return "tool." + std::string(name); }

} // namespace

bool isRunningTests()
{
    static const bool running = std::getenv("LV_TESTING") != nullptr;
    return running;
}

std::shared_ptr<ToolDefaultsStore> standardToolDefaults()
{
    // Decided before a QSettings is constructed, so a test run does not open the user's settings
    // through this function.
    if (isRunningTests()) return std::make_shared<InertToolDefaults>();
    return std::make_shared<QSettingsToolDefaults>(std::make_unique<QSettings>(
        QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Lithovanta"), QStringLiteral("Lithovanta")));
}

std::shared_ptr<ToolDefaultsStore> toolDefaultsFile(const std::string& path)
{
    return std::make_shared<QSettingsToolDefaults>(
        std::make_unique<QSettings>(QString::fromStdString(path), QSettings::IniFormat));
}

bool storedToolBool(const ToolDefaultsStore& store, std::string_view name, bool fallback)
{
    return store.readBool(toolKey(name)).value_or(fallback);
}

int64_t storedToolInt(const ToolDefaultsStore& store, std::string_view name, int64_t fallback)
{
    return store.readInt(toolKey(name)).value_or(fallback);
}

// The result owns its text, so it may outlive both the store and the view passed as fallback.
std::string storedToolString(const ToolDefaultsStore& store, std::string_view name, std::string_view fallback)
{
    return store.readString(toolKey(name)).value_or(std::string(fallback));
}

ToolDefaults readToolDefaults(const ToolDefaultsStore& store)
{
    ToolDefaults d;
    // The Boolean fallbacks here and below repeat the member initialisers of ToolDefaults, so a
    // store that reads nothing yields the same switches as a default-constructed value. Change a
    // default in both places.
    d.transformAutoSelect = storedToolBool(store, "autoSelect", false);
    d.showsTransformControls = storedToolBool(store, "transformControls", true);
    d.showsPixelGrid = storedToolBool(store, "pixelGrid", true);
    d.showsGrid = storedToolBool(store, "grid", false);
    const int64_t spacing = storedToolInt(store, "gridSpacing", 64);
    const int64_t subdivisions = storedToolInt(store, "gridSubdivisions", 8);
    // The two keys fall back separately, so a stored spacing of 100 without subdivisions arrives
    // here as 100 and 8. They are normalised as a pair, and the raw numbers do not enter the
    // result.
    d.layoutGrid = LayoutGrid::normalized(spacing, subdivisions);
    // An unset key hands the fallback text to the parser, and value_or supplies light grey when
    // the parser finds no preset in the text it gets. The custom colour and the style below work
    // the same way.
    d.gridAppearance.preset =
        parseGridPreset(storedToolString(store, "gridColor", "")).value_or(GridAppearance::Preset::lightGray);
    d.gridAppearance.customColor =
        PaletteColor::fromHex(storedToolString(store, "gridCustomColor", "")).value_or(PaletteColor{0.7, 0.7, 0.7});
    d.gridAppearance.style =
        parseGridStyle(storedToolString(store, "gridStyle", "")).value_or(GridAppearance::Style::lines);
    d.gridAppearance.opacity = storedToolInt(store, "gridOpacity", 45);
    d.showsGuides = storedToolBool(store, "guides", true);
    d.showsRulers = storedToolBool(store, "rulers", false);
    d.snapEnabled = storedToolBool(store, "snap", true);
    d.snapToGuides = storedToolBool(store, "snapGuides", true);
    d.snapToGrid = storedToolBool(store, "snapGrid", false);
    d.snapToLayers = storedToolBool(store, "snapLayers", true);
    d.snapToDocumentBounds = storedToolBool(store, "snapBounds", true);
    d.locksGuides = storedToolBool(store, "lockGuides", false);
    return d;
}

// Stores the numbers as they are given; readToolDefaults normalises them on the next load.
void writeLayoutGrid(ToolDefaultsStore& store, const LayoutGrid& grid)
{
    store.writeInt("tool.gridSpacing", grid.spacing);
    store.writeInt("tool.gridSubdivisions", grid.subdivisions);
}

// Preset and style are stored as their raw text, which the parsers in readToolDefaults must
// recognise, or the next load replaces them with the defaults. The custom colour is written
// whatever the preset is, so it is kept while another preset is in use.
void writeGridAppearance(ToolDefaultsStore& store, const GridAppearance& appearance)
{
    store.writeString("tool.gridColor", rawValue(appearance.preset));
    store.writeString("tool.gridCustomColor", appearance.customColor.hexString());
    store.writeString("tool.gridStyle", rawValue(appearance.style));
    store.writeInt("tool.gridOpacity", appearance.opacity);
}

} // namespace lv
