/*
 * Checks the small dialogs: the message box with its numeric flags and results, the progress
 * window, the search window with its history, the text window and the about window. Three helpers
 * read a window by its child widgets: captions of the buttons on show, a button by caption, and
 * accessible names of the controls. A message box called through ShowAppMessage() blocks, so its
 * answer is queued on a timer before the call; the other windows are shown without blocking and
 * driven directly.
 */
#include "apptest.h"

#include "dialogs/aboutwindow.h"
#include "dialogs/appmessagebox.h"
#include "dialogs/progresswindow.h"
#include "dialogs/searchwindow.h"
#include "dialogs/textwindow.h"
#include "util/version.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// The captions come in the order of the child widgets, and the tests compare whole lists, so the
// order of the buttons is checked along with their presence. isVisibleTo() leaves out those that
// the flags have hidden.
QStringList visibleButtons(QWidget* w)
{
    QStringList captions;
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->isVisibleTo(w))
            captions << b->text();
    return captions;
}

// Needs the exact caption and also finds hidden buttons. The result is null when there is none, so
// callers use captions that the window is known to have.
QPushButton* button(QWidget* w, const QString& caption)
{
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == caption)
            return b;
    return nullptr;
}

// Every control of a window has a name a screen reader can say.
void expectNamed(QWidget* w)
{
    QVERIFY(!w->windowTitle().isEmpty());
    for (QWidget* c : w->findChildren<QWidget*>()) {
        // Skips what the keyboard cannot reach or what is no control: labels, containers and
        // widgets without a focus policy.
        if (!c->isVisibleTo(w) || qobject_cast<QLabel*>(c) || c->inherits("QDialogButtonBox") ||
            c->inherits("QGroupBox") || !c->focusPolicy())
            continue;
        QString name = c->accessibleName();
        // A button without an accessible name of its own is read out by its caption, so the
        // caption counts as its name.
        if (name.isEmpty())
            if (auto* b = qobject_cast<QAbstractButton*>(c))
                name = b->text();
        QVERIFY2(!name.isEmpty(), c->metaObject()->className());
    }
}

}  // namespace

class SmallDialogsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The flags are sums in the style of the Windows message box: 35 is 32 for the question
    // picture plus 3 for yes, no and cancel; 49 is 48 for the warning plus 1 for OK and cancel; 68
    // is 64 for information plus 4 for yes and no.
    void messageBoxFlags_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("showBox");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("boxText");
        QTest::newRow("yes-no-cancel question") << 35 << true << QStringList{u"Да"_s, u"Нет"_s, u"Отмена"_s}
                                                << u"Вопрос"_s << u"Больше не спрашивать"_s;
        QTest::newRow("error, no box") << 16 << false << QStringList{u"OK"_s} << u"Ошибка"_s << QString();
        QTest::newRow("ok-cancel warning") << 49 << true << QStringList{u"OK"_s, u"Отмена"_s} << u"Предупреждение"_s
                                           << u"Больше не предупреждать"_s;
        QTest::newRow("yes-no information") << 68 << true << QStringList{u"Да"_s, u"Нет"_s} << u"Информация"_s
                                            << u"Больше не сообщать"_s;
        // Without flags there is one OK button and no picture, and the box gets the same wording
        // as for a warning.
        QTest::newRow("plain") << 0 << true << QStringList{u"OK"_s} << QString() << u"Больше не предупреждать"_s;
    }

    void messageBoxFlags()
    {
        QFETCH(int, flags);
        QFETCH(bool, showBox);
        QFETCH(QStringList, buttons);
        QFETCH(QString, picture);
        QFETCH(QString, boxText);
        AppMessageBox box(nullptr, u"Текст сообщения"_s, u"Заголовок"_s, flags, showBox);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QCOMPARE(box.windowTitle(), u"Заголовок"_s);
        QCOMPARE(visibleButtons(&box), buttons);
        // Only labels that carry a pixmap count as pictures, so the message's own label is left
        // out. An empty name in the row means that no picture may be found.
        QStringList pictures;
        for (QLabel* l : box.findChildren<QLabel*>())
            if (!l->pixmap().isNull())
                pictures << l->accessibleName();
        QCOMPARE(pictures, picture.isEmpty() ? QStringList() : QStringList{picture});
        QCheckBox* check = box.findChild<QCheckBox*>();
        // The check box exists even when it is not wanted; it is just hidden.
        QVERIFY(check);
        QCOMPARE(check->isVisible(), showBox);
        if (showBox)
            QCOMPARE(check->text(), boxText);
        QVERIFY(!check->isChecked());
        expectNamed(&box);
    }

    void messageBoxResults()
    {
        // Each button gives its result; Esc gives Cancel; the box's state comes back to the caller.
        struct Case {
            // Results by button: 6 for "Да", 7 for "Нет", 2 for "Отмена", 1 for "OK". With flags
            // 16 there is no cancel button, yet Esc still gives 2.
            int flags;
            QString press;  // empty: Esc
            bool tick;
            int result;
        };
        const Case cases[] = {
            {35, u"Да"_s, true, 6}, {35, u"Нет"_s, false, 7}, {35, u"Отмена"_s, false, 2},
            {35, QString(), true, 2}, {1, u"OK"_s, false, 1}, {16, QString(), false, 2},
        };
        for (const Case& c : cases) {
            // Queued before the call that blocks. The delay lets the box appear, and the case is
            // captured by copy.
            QTimer::singleShot(50, [c] {
                auto* box = qobject_cast<AppMessageBox*>(QApplication::activeModalWidget());
                QVERIFY(box);
                if (c.tick)
                    box->findChild<QCheckBox*>()->setChecked(true);
                if (c.press.isEmpty())
                    QTest::keyClick(box, Qt::Key_Escape);
                else
                    button(box, c.press)->click();
            });
            // Starts as the opposite of what is expected, so the comparison fails if the function
            // leaves the variable alone.
            bool dontAsk = !c.tick;
            const int result = ShowAppMessage(nullptr, u"Вопрос?"_s, u"Подтверждение"_s, c.flags, &dontAsk, true);
            QCOMPARE(result, c.result);
            QCOMPARE(dontAsk, c.tick);
        }
        // Without the box shown, "don't ask again" is always false.
        QTimer::singleShot(50, [] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape); });
        // Starts as true, so the function has to write false and not merely leave it.
        bool dontAsk = true;
        QCOMPARE(ShowAppMessage(nullptr, u"Ошибка"_s, u"Информация"_s, 16, &dontAsk, false), 2);
        QVERIFY(!dontAsk);
    }

    // The user cannot close this window, only ask for a stop; hiding it is left to finish().
    void progressWindowIgnoresCloseAndStopsOnRequest()
    {
        ProgressWindow w;
        w.begin(u"Запись базы товаров в ККТ"_s, ProgressWindow::Picture::Write);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.windowTitle(), u"Vestrola"_s);
        // close() returns false when the window ignores the close event. Esc, which would normally
        // dismiss a dialog, must have no effect either.
        QVERIFY(!w.close());
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(w.isVisible());
        QVERIFY(!w.StopFlag);
        w.setProgress(5, 10);
        w.setText(u"Загрузка данных"_s);
        button(&w, u"Прервать"_s)->click();
        QVERIFY(w.StopFlag);
        w.finish();
        QVERIFY(!w.isVisible());
        QVERIFY(w.StopFlag);  // finishing is not stopping, nor does it forget a stop
        // Works on a window already hidden, because isVisibleTo() asks whether a child would show
        // if its parent did.
        expectNamed(&w);
    }

    void searchHistory()
    {
        SearchWindow w;
        QCOMPARE(w.windowTitle(), u"Поиск"_s);
        QVERIFY(w.IncludeRadio->isChecked());
        QVERIFY(!w.CaseCheckBox->isChecked());
        QVERIFY(w.FromBeginingCB->isChecked());
        // A repeated text and an empty one are among the four searches. The history ends with two
        // entries: the repeat is not listed twice and the empty text is not kept.
        const QStringList typed = {u"Молоко"_s, u"хлеб"_s, u"Молоко"_s, QString()};
        for (const QString& text : typed) {
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            // The same window is shown each time, so the text of the previous search has to be
            // removed before typing.
            w.FindCombo->lineEdit()->clear();
            for (const QChar ch : text)
                QTest::sendKeyEvent(QTest::Click, w.FindCombo->lineEdit(), Qt::Key_unknown, QString(ch),
                                    Qt::NoModifier);
            QCOMPARE(w.text(), text);
            QTest::keyClick(w.FindCombo->lineEdit(), Qt::Key_Return);
            QCOMPARE(w.result(), int(QDialog::Accepted));
        }
        QCOMPARE(w.history(), (QStringList{u"хлеб"_s, u"Молоко"_s}));
        w.show();
        w.setScannedText(u"4600000000008"_s);
        // The scanned code is left selected, so whatever is typed next replaces it.
        QCOMPARE(w.FindCombo->lineEdit()->selectedText(), u"4600000000008"_s);
        QTest::keyClick(w.FindCombo->lineEdit(), Qt::Key_Escape);
        QCOMPARE(w.result(), int(QDialog::Rejected));
        expectNamed(&w);
    }

    void textWindowAndAbout()
    {
        TextWindow t(nullptr, u"Дополнительные строки"_s);
        QCOMPARE(t.windowTitle(), u"Дополнительные строки"_s);
        t.setLines({u"первая"_s, u"вторая"_s});
        QCOMPARE(t.lines(), (QStringList{u"первая"_s, u"вторая"_s}));
        QVERIFY(t.minimumWidth() >= 450 && t.minimumHeight() >= 300);

        AboutWindow about;
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QCOMPARE(about.windowTitle(), u"О программе"_s);
        QCOMPARE(about.versionText(), GetProgramVersion());
        // A zero in the third place is dropped, giving 2.7, while 3 is kept, giving 2.7.3.
        QCOMPARE(versionText(2, 7, 0), u"2.7 RU"_s);
        QCOMPARE(versionText(2, 7, 3), u"2.7.3 RU"_s);
        expectNamed(&about);
    }
};

VESTROLA_QTEST_MAIN(SmallDialogsTest)
#include "smalldialogs_test.moc"
