#include "velto/tmux_pip/tmux_ansi_parser.h"

#include <QFontDatabase>
#include <QRegularExpression>

#include <array>

namespace velto::TmuxANSIParser {
namespace {

// The named system colours of a dark panel, one table for the whole palette.
enum class SystemColor { Black, Red, Green, Yellow, Blue, Purple, Teal, White, Grey };

QColor colorOf(SystemColor color) {
    switch (color) {
    case SystemColor::Black:
        return QColor(0, 0, 0);
    case SystemColor::Red:
        return QColor(255, 69, 58);
    case SystemColor::Green:
        return QColor(48, 209, 88);
    case SystemColor::Yellow:
        return QColor(255, 214, 10);
    case SystemColor::Blue:
        return QColor(10, 132, 255);
    case SystemColor::Purple:
        return QColor(191, 90, 242);
    case SystemColor::Teal:
        return QColor(64, 200, 224);
    case SystemColor::White:
        return QColor(255, 255, 255);
    case SystemColor::Grey:
        return QColor(142, 142, 147);
    }
    return QColor(255, 255, 255);
}

// The first sixteen palette entries, which are also the foreground codes 30-37 and 90-97.
constexpr std::array<SystemColor, 16> basicColors{
    SystemColor::Black, SystemColor::Red,    SystemColor::Green, SystemColor::Yellow,
    SystemColor::Blue,  SystemColor::Purple, SystemColor::Teal,  SystemColor::White,
    SystemColor::Grey,  SystemColor::Red,    SystemColor::Green, SystemColor::Yellow,
    SystemColor::Blue,  SystemColor::Purple, SystemColor::Teal,  SystemColor::White,
};

QColor grey(double whiteLevel) {
    return QColor::fromRgbF(whiteLevel, whiteLevel, whiteLevel, 1.0);
}

struct Rendition {
    QColor color = defaultColor();
    bool bold = false;
    bool dim = false;

    void reset() { *this = Rendition{}; }
};

// How many numbers after an extended-colour introducer (38 or 48) belong to it: 5 takes an index, 2 takes
// three components. Numbers beyond the end of the list are simply not there to consume.
int extendedColorLength(const std::vector<int>& numbers, std::size_t introducer) {
    if (introducer + 1 >= numbers.size())
        return 0;
    switch (numbers[introducer + 1]) {
    case 5:
        return 2;
    case 2:
        return 4;
    default:
        return 0;
    }
}

void applyNumbers(const std::vector<int>& numbers, Rendition& rendition) {
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const int number = numbers[i];
        if (number == 38 || number == 48) {
            const int length = extendedColorLength(numbers, i);
            const bool indexed = length == 2 && i + 2 < numbers.size();
            if (number == 38 && indexed)
                rendition.color = colorFrom256(numbers[i + 2]);
            // 24-bit and background colours are consumed whole and have no effect, so their components
            // are never read as renditions of their own.
            i += std::min<std::size_t>(static_cast<std::size_t>(length), numbers.size() - 1 - i);
            continue;
        }
        if (number == 0)
            rendition.reset();
        else if (number == 1)
            rendition.bold = true;
        else if (number == 2)
            rendition.dim = true;
        else if (number == 22)
            rendition.bold = rendition.dim = false;
        else if (number == 39)
            rendition.color = defaultColor();
        else if (number >= 30 && number <= 37)
            rendition.color = colorOf(basicColors[static_cast<std::size_t>(number - 30)]);
        else if (number >= 90 && number <= 97)
            rendition.color = colorOf(basicColors[static_cast<std::size_t>(number - 90 + 8)]);
    }
}

std::vector<int> numbersOf(const QString& parameters) {
    std::vector<int> numbers;
    for (const QString& piece : parameters.split(QLatin1Char(';'))) {
        bool ok = false;
        const int number = piece.toInt(&ok);
        if (ok)
            numbers.push_back(number);
    }
    return numbers;
}

QFont fontFor(const Rendition& rendition, const QFont& base) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(base.pointSizeF());
    font.setWeight(rendition.bold ? QFont::Bold : rendition.dim ? QFont::Light : QFont::Normal);
    return font;
}

} // namespace

QColor defaultColor() {
    return grey(0.9);
}

QColor colorFrom256(int index) {
    if (index < 0 || index > 255)
        return colorOf(SystemColor::White);
    if (index < 16)
        return colorOf(basicColors[static_cast<std::size_t>(index)]);
    if (index < 232) {
        const int i = index - 16;
        return QColor::fromRgbF((i / 36) / 5.0, ((i / 6) % 6) / 5.0, (i % 6) / 5.0, 1.0);
    }
    return grey((index - 232) / 23.0 * 0.9 + 0.05);
}

StyledText parse(const QString& text, const QFont& font) {
    // Colons appear in sub-parameter forms (tmux writes them for underline styles); such a sequence is
    // matched too, so that it is removed without effect instead of showing up as text.
    static const QRegularExpression sequence(QStringLiteral("\\x1b\\[([0-9;:]*)m"));
    StyledText runs;
    Rendition rendition;
    auto append = [&](qsizetype from, qsizetype to) {
        if (to > from)
            runs.push_back({text.mid(from, to - from), rendition.color, fontFor(rendition, font)});
    };

    qsizetype cursor = 0;
    for (auto it = sequence.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        append(cursor, match.capturedStart());
        const QString parameters = match.captured(1);
        if (parameters.isEmpty() || parameters == QLatin1String("0"))
            rendition.reset();
        else if (!parameters.contains(QLatin1Char(':')))
            applyNumbers(numbersOf(parameters), rendition);
        cursor = match.capturedEnd();
    }
    append(cursor, text.size());
    return runs;
}

} // namespace velto::TmuxANSIParser
