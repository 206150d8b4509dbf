#include "platform/linux/x11/xkb_layout_loader.h"

#include "platform/linux/x11/x11_display.h"

#include <QStringList>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XKBfile.h>
#include <X11/extensions/XKBrules.h>

#include <cstdlib>

namespace velto {
namespace {

// Where the keyboard configuration's rules files lie, as the X server's own keymap compiler finds them.
constexpr const char* rulesFolder = "/usr/share/X11/xkb/rules/";
// The rules the server uses where the root window names none.
constexpr const char* defaultRules = "evdev";

// Frees what the keyboard-file library allocated.
struct Freed {
    void operator()(char* text) const { std::free(text); }
};
using OwnedText = std::unique_ptr<char, Freed>;

QString textOf(const char* text) {
    return text ? QString::fromUtf8(text) : QString();
}

// The entries of a comma-separated list, without empty ones.
QStringList entries(const QString& list) {
    return list.split(u',', Qt::SkipEmptyParts);
}

} // namespace

// The rules names of the root window: which rules file, and the choices the rules turn into a keymap.
struct XkbLayoutLoader::Names {
    QString rules;
    QString model;
    QString layout;
    QString variant;
    QString options;

    static Names of(Display* display) {
        char* file = nullptr;
        XkbRF_VarDefsRec defs{};
        Names names;
        if (display && XkbRF_GetNamesProp(display, &file, &defs)) {
            const OwnedText ownedFile(file), model(defs.model), layout(defs.layout), variant(defs.variant),
                options(defs.options);
            names = {textOf(file), textOf(defs.model), textOf(defs.layout), textOf(defs.variant),
                     textOf(defs.options)};
        }
        if (names.rules.isEmpty())
            names.rules = QString::fromLatin1(defaultRules);
        return names;
    }

    // Whether these names give `layout` and `variant` with every option of `wanted`. A variant list of empty
    // entries is no variant.
    bool give(const QString& wantedLayout, const QString& wantedVariant, const QString& wanted) const {
        const auto same = [](const QString& a, const QString& b) { return entries(a) == entries(b); };
        const QStringList present = entries(options);
        for (const QString& option : entries(wanted)) {
            if (!present.contains(option))
                return false;
        }
        return layout == wantedLayout && same(variant, wantedVariant);
    }
};

XkbLayoutLoader::XkbLayoutLoader(std::shared_ptr<X11Display> display)
    : display_(std::move(display))
    , session_(std::make_unique<Names>(Names::of(display_->get()))) {
}

XkbLayoutLoader::~XkbLayoutLoader() = default;

bool XkbLayoutLoader::load(const QString& layout, const QString& variant, const QString& options) {
    Display* const display = display_->get();
    if (!display)
        return false;
    Names names = Names::of(display);
    const QString wantedLayout = layout.isEmpty() ? session_->layout : layout;
    const QString wantedVariant = layout.isEmpty() ? session_->variant : variant;
    if (wantedLayout.isEmpty())
        return false;
    if (names.give(wantedLayout, wantedVariant, options))
        return true;
    QStringList allOptions = entries(names.options);
    for (const QString& option : entries(options)) {
        if (!allOptions.contains(option))
            allOptions << option;
    }
    names.layout = wantedLayout;
    names.variant = wantedVariant;
    names.options = allOptions.join(u',');

    QByteArray rulesFile = names.rules.toUtf8();
    QByteArray model = names.model.toUtf8();
    QByteArray layoutText = names.layout.toUtf8();
    QByteArray variantText = names.variant.toUtf8();
    QByteArray optionsText = names.options.toUtf8();
    XkbRF_VarDefsRec defs{};
    defs.model = model.isEmpty() ? nullptr : model.data();
    defs.layout = layoutText.data();
    defs.variant = variantText.isEmpty() ? nullptr : variantText.data();
    defs.options = optionsText.isEmpty() ? nullptr : optionsText.data();

    QByteArray path = rulesFile.startsWith('/') ? rulesFile : QByteArray(rulesFolder) + rulesFile;
    char locale[] = "C";
    const std::unique_ptr<XkbRF_RulesRec, void (*)(XkbRF_RulesPtr)> rules(
        XkbRF_Load(path.data(), locale, False, True),
        [](XkbRF_RulesPtr loaded) { XkbRF_Free(loaded, True); });
    if (!rules)
        return false;
    XkbComponentNamesRec components{};
    const bool named = XkbRF_GetComponents(rules.get(), &defs, &components);
    const OwnedText keymap(components.keymap), keycodes(components.keycodes), types(components.types),
        compat(components.compat), symbols(components.symbols), geometry(components.geometry);
    if (!named || !components.symbols)
        return false;
    // The geometry is left as it is: it tells only how the keyboard looks.
    XkbDescPtr loaded = XkbGetKeyboardByName(display, XkbUseCoreKbd, &components, XkbGBN_AllComponentsMask,
                                             XkbGBN_AllComponentsMask & ~XkbGBN_GeometryMask, True);
    display_->deliverQueuedEventsLater();
    if (!loaded)
        return false;
    XkbFreeKeyboard(loaded, XkbAllComponentsMask, True);
    // The names say what the keymap is, for every client that reads them (and for the next load).
    XkbRF_SetNamesProp(display, rulesFile.data(), &defs);
    return display_->sync();
}

} // namespace velto
