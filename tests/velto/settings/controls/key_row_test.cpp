/*
 * Exercises the rows where a user enters, saves and removes the OpenRouter and ElevenLabs keys.
 * Typed text becomes a draft in the model; saving trims it and writes it to the credentials file,
 * and the row then swaps its field for a label and a change button. Pressing that button deletes
 * the key and brings the field back. Because the row changes its widgets along the way, the tests
 * look them up again after each step.
 */
#include "velto/config/credentials.h"
#include "velto/settings/controls/key_row.h"
#include "velto/settings/model/settings_model_fixture.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <sys/stat.h>

namespace velto {
namespace {

class KeyRowTest : public SettingsModelTest {
protected:
    // English is set because the tests compare English texts. The refreshes have the model read
    // which keys are stored before a row is made.
    KeyRowTest() {
        makeModel().setLanguage(AppLanguage::en);
        model->refreshPolish();
        model->refreshVoice();
        host.resize(500, 60);
        host.show();
    }
    // Returns the first widget of that name not hidden within the host, or null. Deferred
    // deletions are sent explicitly because processEvents alone does not run them here, and a
    // replaced field would still be found.
    template <typename W> W* shown(const char* name) const {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        for (W* widget : host.findChildren<W*>(QString::fromLatin1(name))) {
            if (widget->isVisibleTo(&host))
                return widget;
        }
        return nullptr;
    }
    // A file that cannot be opened reads as an empty object, the same as one without keys.
    QJsonObject credentialsFile() const {
        QFile file(Keychain::defaultPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    // Owns the rows given to it. As a member of the derived class it is destroyed before the
    // base's model, so the rows go before the model they refer to.
    QWidget host;
};

TEST_F(KeyRowTest, ATrimmedKeyIsStoredPrivatelyAndTheFieldEmptied) {
    // Setting a parent hides a widget, so the row has to be shown again afterwards.
    openRouterKeyRow(*model)->setParent(&host);
    host.findChild<KeyRow*>()->show();

    QLineEdit* field = shown<QLineEdit>("keyField");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    EXPECT_EQ(field->placeholderText(), QStringLiteral("sk-or-…"));
    // Six bytes for "sk-or-" and three for the single ellipsis character make 9 in UTF-8; a
    // literal decoded with the wrong encoding would be longer.
    EXPECT_EQ(field->placeholderText().toUtf8().size(), 9);
    EXPECT_FALSE(shown<QAbstractButton>("saveKey")->isEnabled());

    // Spaces alone count as text, yet store nothing and stay in the field.
    QTest::keyClicks(field, QStringLiteral("   "));
    EXPECT_TRUE(shown<QAbstractButton>("saveKey")->isEnabled());
    shown<QAbstractButton>("saveKey")->click();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(QFile::exists(Keychain::defaultPath()) && credentialsFile().contains(QStringLiteral("openrouter")));
    EXPECT_EQ(field->text(), QStringLiteral("   "));
    EXPECT_FALSE(model->openRouterKeyStored());

    field->clear();
    // Clearing a QLineEdit from code sends no textEdited, so the draft in the model is emptied by
    // its own call.
    model->setOpenRouterKeyDraft(QString());
    QTest::keyClicks(shown<QLineEdit>("keyField"), QStringLiteral("  abc  "));
    QTest::keyClick(shown<QLineEdit>("keyField"), Qt::Key_Return);
    // The whole object is compared: the spaces around "abc" are gone and no other entry was
    // written.
    EXPECT_EQ(credentialsFile(), (QJsonObject{{QStringLiteral("openrouter"), QStringLiteral("abc")}}));
    struct stat status {};
    ASSERT_EQ(stat(QFile::encodeName(Keychain::defaultPath()).constData(), &status), 0);
    // The mask drops the file type bits. 0600 lets the owner read and write and gives others
    // nothing.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_TRUE(model->openRouterKeyStored());
    EXPECT_EQ(model->openRouterKeyDraft(), QString());
    EXPECT_EQ(shown<QLineEdit>("keyField"), nullptr);
    EXPECT_EQ(shown<QLabel>("keyStored")->text(), QStringLiteral("Stored in the credentials file"));

    // "Change" removes the key at once; the field comes back empty.
    shown<QAbstractButton>("changeKey")->click();
    EXPECT_FALSE(credentialsFile().contains(QStringLiteral("openrouter")));
    EXPECT_FALSE(model->openRouterKeyStored());
    ASSERT_NE(shown<QLineEdit>("keyField"), nullptr);
    EXPECT_EQ(shown<QLineEdit>("keyField")->text(), QString());
}

TEST_F(KeyRowTest, NoOutputHoldsTheKey) {
    openRouterKeyRow(*model)->setParent(&host);
    host.findChild<KeyRow*>()->show();
    // No assertion inside the capture: a failure message would be captured with it.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    QTest::keyClicks(shown<QLineEdit>("keyField"), QStringLiteral("sk-or-secret-9"));
    QTest::keyClick(shown<QLineEdit>("keyField"), Qt::Key_Return);
    // Kept for a check after the capture, so that a key that was never saved cannot pass for one
    // that was saved silently.
    const bool stored = model->openRouterKeyStored();
    shown<QAbstractButton>("changeKey")->click();
    const std::string output = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_TRUE(stored);
    EXPECT_EQ(output.find("secret"), std::string::npos) << output;
    EXPECT_FALSE(fakes.errorLines.join(u'\n').contains(QStringLiteral("secret")));
}

TEST_F(KeyRowTest, EachServiceHasItsAccountAndARowFollowsAKeyStoredElsewhere) {
    KeyRow* row = elevenLabsKeyRow(*model);
    row->setParent(&host);
    row->show();
    EXPECT_EQ(shown<QLineEdit>("keyField")->placeholderText(), QStringLiteral("sk_…"));
    // A draft pasted with its line break is stored without it.
    model->setElevenLabsKeyDraft(QStringLiteral("\txi\n"));
    // The field shows the draft with its tab and line break; trimming to "xi" happens only on
    // saving.
    EXPECT_EQ(shown<QLineEdit>("keyField")->text(), QStringLiteral("\txi\n"));
    shown<QAbstractButton>("saveKey")->click();
    EXPECT_EQ(fakes.credentials.get(QStringLiteral("elevenlabs")), QStringLiteral("xi"));

    shown<QAbstractButton>("changeKey")->click();
    EXPECT_EQ(fakes.credentials.get(QStringLiteral("elevenlabs")), std::nullopt);
    // Written past the model, with the key first and the account second. The row shows it once
    // refreshVoice has read the credentials again.
    fakes.credentials.set(QStringLiteral("written by hand"), QStringLiteral("elevenlabs"));
    model->refreshVoice();
    EXPECT_NE(shown<QLabel>("keyStored"), nullptr);

    model->setLanguage(AppLanguage::de);
    EXPECT_NE(shown<QAbstractButton>("changeKey")->text(), QStringLiteral("Change"));
}

} // namespace
} // namespace velto
