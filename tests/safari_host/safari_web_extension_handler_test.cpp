// The answers to the extension's messages, byte for byte, from the configuration file as it stands.
#include "safari_host/safari_web_extension_handler.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace velto {
namespace {

constexpr char defaults[] = R"({"enabled":false,"tabSwitch":true,"windowSwitch":true,"scrollSwitch":true,)"
                            R"("listMode":"blacklist","sites":[]})";
constexpr char status[] = R"({"status":"ok"})";
constexpr char getConfig[] = R"({"command":"getConfig"})";

TEST(SafariWebExtensionHandlerTest, GetConfigAnswersTheSectionAsStoredElseTheDefaults) {
    struct Case {
        const char* name;
        std::optional<QByteArray> file;
        std::string reply;
    };
    const Case cases[] = {
        {"no configuration file", std::nullopt, defaults},
        {"a section of one key", R"({"safariPiP": {"enabled": true}})", R"({"enabled":true})"},
        {"keys in the file's order, unknown ones and odd values kept",
         R"({"theme":"x","safariPiP":{"sites":["a.com","é.org"],"listMode":"greylist","extra":[1,2.5],"enabled":true}})",
         R"({"sites":["a.com","é.org"],"listMode":"greylist","extra":[1,2.5],"enabled":true})"},
        {"no section", R"({"markdown": {}})", defaults},
        {"a section that is not an object", R"({"safariPiP": [true]})", defaults},
        {"a top level that is a list", R"([{"safariPiP": {"enabled": true}}])", defaults},
        {"not JSON", "{\"safariPiP\": {", defaults},
        {"not UTF-8", "{\"safariPiP\": {\"sites\": [\"\xff\"]}}", defaults},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("config.json"));
        if (c.file) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*c.file);
        }
        EXPECT_EQ(SafariWebExtensionHandler::beginRequest(getConfig, path.toStdString()), c.reply);
    }
}

TEST(SafariWebExtensionHandlerTest, EveryOtherMessageAnswersStatusOk) {
    QTemporaryDir folder;
    const std::string path = folder.filePath(QStringLiteral("config.json")).toStdString();
    for (const char* message : {R"({"command":"GetConfig"})", R"({"command":7})", R"({"cmd":"getConfig"})",
                                R"("getConfig")", R"(["getConfig"])", "", "not json", R"({"command":"other"})"}) {
        SCOPED_TRACE(message);
        EXPECT_EQ(SafariWebExtensionHandler::beginRequest(message, path), status);
    }
}

} // namespace
} // namespace velto
