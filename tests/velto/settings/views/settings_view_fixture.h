#pragma once

#include "velto/settings/localization/localization.h"
#include "velto/settings/model/settings_model_fixture.h"
#include "velto/settings/views/settings_view.h"
#include "velto/settings/views/tab_catalogue.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QTest>

#include <memory>

namespace velto {

// The settings view over a real model on fakes, in a private home, shown at its minimum size.
class SettingsViewTest : public SettingsModelTest {
protected:
    SettingsView& makeView() {
        if (!model)
            makeModel();
        view = std::make_unique<SettingsView>(*model, fakes.defaults, pages);
        view->resize(SettingsView::minimumSize);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return *view;
    }
    // Lets the views' deferred removals and placements run.
    static void settle() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    template <typename W> W* find(const QString& name) const {
        settle();
        const QList<W*> found = view->findChildren<W*>(name);
        for (W* widget : found) {
            if (widget->isVisibleTo(view.get()))
                return widget;
        }
        return nullptr;
    }
    template <typename W> QList<W*> visible(const QString& name = {}) const {
        settle();
        QList<W*> shown;
        for (W* widget : view->findChildren<W*>(name)) {
            if (widget->isVisibleTo(view.get()))
                shown << widget;
        }
        return shown;
    }
    // Whether the shown page needs no more width than the window's minimum size leaves it, in every language.
    void expectFitsMinimumWidthInEveryLanguage() {
        for (const EnumCase<AppLanguage>& language : appLanguageCases) {
            SCOPED_TRACE(language.name);
            model->setLanguage(language.value);
            view->resize(SettingsView::minimumSize);
            settle();
            const auto* scroll = view->findChild<QScrollArea*>();
            ASSERT_TRUE(scroll);
            EXPECT_LE(scroll->widget()->minimumSizeHint().width(), scroll->viewport()->width());
        }
    }
    QString text(const char* key) const { return Localization::string(QString::fromLatin1(key), model->language()); }

    SettingsPages pages = builtInSettingsPages();
    std::unique_ptr<SettingsView> view;
};

} // namespace velto
