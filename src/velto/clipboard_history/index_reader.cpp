#include "velto/clipboard_history/history_index.h"

#include <cstdint>
#include <tuple>
#include <type_traits>

namespace velto {
namespace {

constexpr auto clipItemFields = fieldsOf<ClipItem>();
constexpr std::size_t fieldCount = std::tuple_size_v<decltype(clipItemFields)>;
constexpr std::size_t noField = fieldCount;

// The decoders name the value in their messages; nobody reads them here.
const QString unnamed;

// Decodes one scalar into the field with this index; false when it has the wrong kind.
template <std::size_t I = 0> bool assign(ClipItem& item, std::size_t index, const Json& value) {
    if constexpr (I < fieldCount) {
        if (index != I)
            return assign<I + 1>(item, index, value);
        auto& member = item.*std::get<I>(clipItemFields).member;
        if constexpr (requires { member.has_value(); }) {
            if (value.is_null()) {
                member.reset();
                return true;
            }
            typename std::remove_reference_t<decltype(member)>::value_type present;
            if (decodeJson(value, present, unnamed))
                return false;
            member = std::move(present);
            return true;
        } else {
            return !value.is_null() && !decodeJson(value, member, unnamed);
        }
    }
    return true;
}

template <typename T> constexpr bool isOptional = false;
template <typename T> constexpr bool isOptional<std::optional<T>> = true;
template <typename Field> struct FieldValue;
template <typename Record, typename T> struct FieldValue<JsonField<Record, T>> { using type = T; };

// One bit a field, set for the fields an entry must have: all but the optional ones.
template <std::size_t... I> constexpr std::uint32_t requiredFields(std::index_sequence<I...>) {
    return ((isOptional<typename FieldValue<std::remove_cvref_t<decltype(std::get<I>(clipItemFields))>>::type>
                 ? 0u
                 : 1u << I) |
            ...);
}

// Reads an index file as it is parsed, straight into entries, without building the whole document first:
// a history of thousands of entries loads at every start. Depth 1 is the index object, 2 the "items" array,
// 3 an entry object, whose fields are scalars; any object or array below is skipped whole.
class IndexReader final : public nlohmann::json_sax<Json> {
public:
    // Nothing while no "items" array was read, or when the index has the wrong shape.
    std::optional<std::vector<std::optional<ClipItem>>> entries;
    qint64 revision = 0;

    bool null() override { return scalar(Json()); }
    bool boolean(bool value) override { return scalar(Json(value)); }
    bool number_integer(number_integer_t value) override { return scalar(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return scalar(Json(value)); }
    bool number_float(number_float_t value, const string_t&) override { return scalar(Json(value)); }
    bool string(string_t& value) override { return scalar(Json(std::move(value))); }
    bool binary(binary_t&) override { return scalar(Json()); }

    bool key(string_t& name) override {
        if (skipFrom_ != 0)
            return true;
        if (depth_ == 1) {
            itemsKey_ = name == "items";
            revisionKey_ = name == "revision";
        } else if (inEntry()) {
            field_ = fieldNamed(name);
        }
        return true;
    }
    bool start_object(std::size_t) override {
        ++depth_;
        if (skipFrom_ == 0 && depth_ == entryDepth && inItems_) {
            item_ = ClipItem();
            present_ = 0;
            broken_ = false;
            field_ = noField;
            return true;
        }
        if (depth_ > 1)
            skipNested();
        return true;
    }
    bool end_object() override {
        if (skipFrom_ == 0 && inEntry()) {
            const bool complete = !broken_ && (present_ & required) == required;
            entries->push_back(complete ? std::optional<ClipItem>(std::move(item_)) : std::nullopt);
        }
        leave();
        return true;
    }
    bool start_array(std::size_t) override {
        ++depth_;
        if (depth_ == 1)
            return false;
        if (skipFrom_ == 0 && depth_ == 2 && itemsKey_) {
            inItems_ = true;
            entries.emplace();
            return true;
        }
        skipNested();
        return true;
    }
    bool end_array() override {
        if (skipFrom_ == 0 && depth_ == 2)
            inItems_ = false;
        leave();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        entries.reset();
        return false;
    }

private:
    static constexpr int entryDepth = 3;
    static constexpr std::uint32_t required = requiredFields(std::make_index_sequence<fieldCount>());

    static std::size_t fieldNamed(const std::string& name) {
        std::size_t found = noField;
        std::size_t index = 0;
        std::apply([&](const auto&... field) { ((found = field.key == name ? index : found, ++index), ...); },
                   clipItemFields);
        return found;
    }

    bool inEntry() const { return depth_ == entryDepth && inItems_; }

    bool scalar(const Json& value) {
        if (depth_ == 0)
            return false; // the index is no object
        if (skipFrom_ != 0)
            return true;
        if (depth_ == 1 && itemsKey_) {
            entries.reset(); // "items" is no array
        } else if (depth_ == 1 && revisionKey_) {
            revision = value.is_number_integer() ? value.get<qint64>() : 0;
        } else if (depth_ == 2 && inItems_) {
            entries->push_back(std::nullopt); // an entry that is no object
        } else if (inEntry() && field_ != noField) {
            broken_ = broken_ || !assign(item_, field_, value);
            present_ |= 1u << field_;
        }
        return true;
    }
    // An object or array that just began below what is read: it is skipped whole, and where an entry or a
    // field's value stands it is of the wrong kind.
    void skipNested() {
        if (skipFrom_ != 0)
            return;
        if (depth_ == 2 && itemsKey_)
            entries.reset();
        else if (depth_ == entryDepth && inItems_)
            entries->push_back(std::nullopt);
        else if (depth_ == entryDepth + 1 && inItems_ && field_ != noField)
            broken_ = true;
        skipFrom_ = depth_;
    }
    void leave() {
        if (skipFrom_ == depth_)
            skipFrom_ = 0;
        --depth_;
    }

    int depth_ = 0;
    bool itemsKey_ = false;
    bool revisionKey_ = false;
    bool inItems_ = false;
    // The depth of the object or array being skipped; 0 when nothing is.
    int skipFrom_ = 0;
    ClipItem item_;
    std::uint32_t present_ = 0;
    bool broken_ = false;
    std::size_t field_ = noField;
};

} // namespace

std::optional<IndexFileEntries> decodeIndexEntries(const QByteArray& bytes) {
    IndexReader reader;
    const bool parsed = Json::sax_parse(bytes.constData(), bytes.constData() + bytes.size(), &reader);
    if (!parsed || !reader.entries)
        return std::nullopt;
    return IndexFileEntries{std::move(*reader.entries), reader.revision};
}

} // namespace velto
