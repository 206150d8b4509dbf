/*
 * Checks the JSON layer from single values up to whole records. decodeJson() fills a typed value
 * or returns an error that names the path of the bad one; it does not convert between kinds.
 * JsonObjectReader applies this key by key and keeps defaults, while encodeFields() and
 * decodeFields() work from a list of fields declared for a type. The last tests cover text
 * comparison, where canonically equivalent spellings count as equal, a rule that record equality
 * shares.
 */
#include "base/json_fields.h"
#include "base/json_record.h"
#include "base/text_compare.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace velto {
namespace {

enum class Colour { red, darkBlue };
inline constexpr std::array<EnumCase<Colour>, 2> colourCases{
    {{Colour::red, "red"}, {Colour::darkBlue, "darkBlue"}}};
// The argument's value is ignored; its type alone picks this table for Colour.
constexpr std::span<const EnumCase<Colour>> enumCases(Colour) {
    return colourCases;
}

// Decodes `text` into a fresh T; the error, or nothing.
template <typename T> JsonError decodeJsonText(const char* text, T& out) {
    // "field" is the path given to the outermost value, which is why the expected errors start
    // with it.
    return decodeJson(Json::parse(text), out, "field");
}

template <typename T> bool decodes(const char* text) {
    T out{};
    return !decodeJsonText(text, out);
}

TEST(JsonFields, WholeNumbersNeitherWrapNorRound) {
    struct Case {
        const char* text;
        bool asInt64;
        bool asUint32;
    };
    // The rows sit on both sides of each limit: 4294967295 is the largest 32-bit value and one
    // more fits only 64 bits. 150.0 is accepted because its value is whole, while 1.5 is refused
    // rather than rounded.
    const Case cases[] = {
        {"150", true, true},
        {"150.0", true, true},
        {"1.5", false, false},
        {"-1", true, false},
        {"4294967295", true, true},
        {"4294967296", true, false},
        {"9223372036854775807", true, false},
        {"9223372036854775808", false, false},
        {"-9223372036854775808", true, false},
        {"1e19", false, false},
        {"-1e300", false, false},
        {"\"7\"", false, false},
        {"true", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(decodes<qint64>(c.text), c.asInt64);
        EXPECT_EQ(decodes<quint32>(c.text), c.asUint32);
    }
    qint64 value = 0;
    ASSERT_FALSE(decodeJsonText("-9223372036854775808", value));
    EXPECT_EQ(value, std::numeric_limits<qint64>::min());
}

TEST(JsonFields, FloatsMustBeFiniteInTheirOwnPrecision) {
    float value = 0;
    ASSERT_FALSE(decodeJsonText("200", value));
    EXPECT_EQ(value, 200.0f);
    ASSERT_FALSE(decodeJsonText("3.4028235e38", value));
    EXPECT_EQ(value, std::numeric_limits<float>::max());
    // 1e39 is an ordinary double but exceeds the largest float, about 3.4e38, so it is an error
    // here instead of becoming infinity. The same text decodes into a double below.
    EXPECT_TRUE(decodeJsonText("1e39", value));
    EXPECT_TRUE(decodeJsonText("-3.5e38", value));
    EXPECT_TRUE(decodeJsonText("\"1\"", value));

    double wide = 0;
    ASSERT_FALSE(decodeJsonText("1e39", wide));
    EXPECT_EQ(wide, 1e39);
}

TEST(JsonFields, OtherKindsAreNeverConverted) {
    EXPECT_TRUE(decodes<bool>("true"));
    EXPECT_FALSE(decodes<bool>("1"));
    EXPECT_FALSE(decodes<bool>("\"true\""));
    EXPECT_TRUE(decodes<QString>("\"x\""));
    EXPECT_FALSE(decodes<QString>("1"));
    EXPECT_TRUE(decodes<Colour>("\"darkBlue\""));
    EXPECT_FALSE(decodes<Colour>("\"DarkBlue\""));
    EXPECT_FALSE(decodes<Colour>("0"));
    EXPECT_TRUE((decodes<std::vector<QString>>("[\"a\", \"b\"]")));
    EXPECT_FALSE((decodes<std::vector<QString>>("\"a\"")));
    EXPECT_TRUE((decodes<std::map<QString, Colour>>(R"({"a": "red"})")));
    EXPECT_FALSE((decodes<std::map<QString, Colour>>(R"([["a", "red"]])")));
}

TEST(JsonFields, ErrorsNameThePathOfTheBadValue) {
    std::map<QString, std::vector<QString>> lists;
    // The path grows with each level: the key adds ".a" and the index, counted from 0, adds "[1]".
    EXPECT_EQ(decodeJsonText(R"({"a": ["x", 3]})", lists), "field.a[1]: expected a string");
    Colour colour{};
    EXPECT_EQ(decodeJsonText("\"blue\"", colour), "field: unknown value \"blue\"");
}

TEST(JsonFields, ReaderKeepsDefaultsForAbsentAndNullKeys) {
    struct Record {
        qint64 count = 5;
        QString name = "default";
        std::optional<QString> note = "set";
        std::optional<QString> other = "kept";
    } record;
    // A null leaves the plain count at 5 but empties an optional, so "note" loses its default. An
    // absent key changes neither kind, and the unknown key "extra" is no error.
    const Json value = Json::parse(R"({"count": null, "note": null, "extra": 1})");
    JsonObjectReader reader(value, "record");
    reader.read("count", record.count);
    reader.read("name", record.name);
    reader.read("note", record.note);
    reader.read("other", record.other);
    EXPECT_FALSE(reader.error());
    EXPECT_EQ(record.count, 5);
    EXPECT_EQ(record.name, "default");
    EXPECT_EQ(record.note, std::nullopt);
    EXPECT_EQ(record.other, "kept");

    // The same absent key that read() passed over is an error for require().
    reader.require("name", record.name);
    EXPECT_EQ(reader.error(), "record.name: missing");
}

TEST(JsonFields, ReaderRejectsANonObject) {
    const Json value = Json::array();
    // With no path to name, the error speaks of the document.
    EXPECT_EQ(JsonObjectReader(value, "").error(), "the document: expected an object");
}

TEST(JsonFields, FloatsAreWrittenInTheirShortestForm) {
    // Written as a double, 0.1f would come out as 0.10000000149011612; the shortest text that
    // still gives the same float is wanted.
    EXPECT_EQ(encodeJson(0.1f).dump(), "0.1");
    EXPECT_EQ(encodeJson(-400.0f).dump(), "-400.0");
    EXPECT_EQ(encodeJson(0.15).dump(), "0.15");

    // The fixed seed repeats the same values on every run, so a failure can be reproduced.
    std::mt19937 random(7);
    for (int i = 0; i < 1000; ++i) {
        const std::uint32_t bits = random();
        float original;
        std::memcpy(&original, &bits, sizeof original);
        // Random bits also form infinities and NaNs, which JSON numbers cannot express.
        if (!std::isfinite(original))
            continue;
        float back = 0;
        ASSERT_FALSE(decodeJson(Json::parse(encodeJson(original).dump()), back, "f"));
        EXPECT_EQ(back, original);
    }
}

TEST(JsonFields, DocumentsAreParsedWholeAndFormattedSorted) {
    EXPECT_FALSE(parseJson("").ok());
    const JsonParseResult trailing = parseJson("{}\n{}");
    ASSERT_FALSE(trailing.ok());
    EXPECT_TRUE(trailing.error.contains("line 2")) << trailing.error.toStdString();
    // The byte 0xFF cannot occur in UTF-8, so the text is refused.
    EXPECT_FALSE(parseJson("{\"a\": \"\xff\"}").ok());

    const JsonParseResult document = parseJson(R"({"b": 1, "a": {"é": [], "z": {}, "B": true}})");
    ASSERT_TRUE(document.ok());
    // Keys are sorted at each level by code point, so "B" comes before "z" and "é" last. Empty
    // containers stay on one line, and the text ends with a line break.
    EXPECT_EQ(formatJson(document.value),
              "{\n  \"a\": {\n    \"B\": true,\n    \"z\": {},\n    \"é\": []\n  },\n  \"b\": 1\n}\n");
}

struct Sample {
    QString name;
    std::optional<qint64> omitted;
    std::optional<qint64> nulled;
    std::map<QString, QString> rules;

    friend bool operator==(const Sample& a, const Sample& b) { return sameFields(a, b); }
};
// The pointer carries no value and only selects this list for Sample. An empty optional is left
// out of the JSON unless its field asks for null, as "nulled" does.
constexpr auto jsonFields(const Sample*) {
    return std::tuple{JsonField{"name", &Sample::name}, JsonField{"omitted", &Sample::omitted},
                      JsonField{"nulled", &Sample::nulled, WhenEmpty::writeNull},
                      JsonField{"rules", &Sample::rules}};
}

TEST(JsonRecord, EmptyOptionalsAreOmittedOrNullAsDeclared) {
    EXPECT_EQ(encodeFields(Sample{}), Json::parse(R"({"name": "", "nulled": null, "rules": {}})"));
    const Sample full{"n", 1, 2, {{"a", "b"}}};
    Sample decoded;
    ASSERT_FALSE(decodeFields(encodeFields(full), decoded, ""));
    EXPECT_EQ(decoded, full);
}

TEST(JsonRecord, EqualityComparesTextCanonically) {
    const Sample precomposed{QString::fromUtf8("caf\u00e9"), {}, {}, {{QString::fromUtf8("caf\u00e9"), "x"}}};
    // Spells the é as e plus a combining accent, in the name and in the map's key, so both have to
    // be compared canonically.
    const Sample decomposed{
        QString::fromUtf8("cafe\u0301"), {}, {}, {{QString::fromUtf8("cafe\u0301"), "x"}}};
    EXPECT_EQ(precomposed, decomposed);
    Sample other = precomposed;
    other.rules.begin()->second = "y";
    EXPECT_FALSE(other == precomposed);
    other = precomposed;
    // An optional holding 0 differs from an empty one.
    other.omitted = 0;
    EXPECT_FALSE(other == precomposed);
}

TEST(TextCompare, CanonicallyEquivalentTextIsEqual) {
    const QString precomposed = QString::fromUtf8("caf\u00e9");
    const QString decomposed = QString::fromUtf8("cafe\u0301");
    EXPECT_TRUE(sameText(precomposed, decomposed));
    EXPECT_FALSE(sameText("vim", "Vim"));

    const std::map<QString, int> map{{decomposed, 1}};
    // The map holds the decomposed spelling and is asked for the precomposed one, which a plain
    // lookup by key would miss.
    ASSERT_NE(findText(map, precomposed), nullptr);
    EXPECT_EQ(*findText(map, precomposed), 1);
    EXPECT_EQ(findText(map, QStringLiteral("cafe")), nullptr);
}

TEST(TextCompare, OrderIsByCodePoint) {
    EXPECT_TRUE(textLess("B", "a"));
    EXPECT_FALSE(textLess("a", "B"));
    // U+1F600 (a surrogate pair in UTF-16) sorts after U+FF21.
    EXPECT_TRUE(textLess(QString::fromUtf8("\uff21"), QString::fromUtf8("\U0001f600")));
    // Compared unit by unit, the plain "e" would sort before "é". Equivalent texts must not be
    // ordered at all, or an ordering and sameText() would disagree.
    EXPECT_FALSE(textLess(QString::fromUtf8("cafe\u0301"), QString::fromUtf8("caf\u00e9")));
}

} // namespace
} // namespace velto
