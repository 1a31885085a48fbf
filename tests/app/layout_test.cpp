// The window's texts and size on a 1280x800 screen, run once at scale 1 and once with
// QT_SCALE_FACTOR=2: no label, button or choice shows its text cut, and the window and its
// title bar lie on the screen.

#include "dialog_harness.h"

#include "dialogs/about_dialog.h"
#include "dialogs/batch_dialog.h"
#include "widgets/ipv4_field.h"
#include "dialogs/login_dialog.h"
#include "dialogs/message_dialog.h"

#include "sim/fleet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

using vexor::test::DialogHarness;

namespace {

// Each line of a label's text, without the mnemonic's marker, fits the label's contents.
void VerifyLabel(const QLabel* label) {
    if (!label->isVisible() || label->text().isEmpty()) {
        return;
    }
    const QFontMetrics fm = label->fontMetrics();
    const QRect area =
        label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
    const QString shown = QString(label->text()).remove(QRegularExpression(QStringLiteral("&(?!&)")));
    if (label->wordWrap()) {
        // A wrapped line is whole when the label is as high as its text needs at its width.
        QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(shown));
        for (const QString& word : shown.split(u' ', Qt::SkipEmptyParts)) {
            QVERIFY2(fm.horizontalAdvance(word) <= area.width(), qPrintable(shown));
        }
        return;
    }
    const QStringList lines = shown.split(u'\n');
    for (const QString& line : lines) {
        QVERIFY2(fm.horizontalAdvance(line) <= area.width(), qPrintable(QStringLiteral("\"%1\" needs %2 of %3 pixels")
                                                                            .arg(line)
                                                                            .arg(fm.horizontalAdvance(line))
                                                                            .arg(area.width())));
    }
    QVERIFY2(fm.height() * static_cast<int>(lines.size()) <= area.height(), qPrintable(shown));
}

void VerifyButton(const QPushButton* button) {
    if (!button->isVisible()) {
        return;
    }
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    const QSize text = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
    QVERIFY2(text.width() <= contents.width() && text.height() <= contents.height(), qPrintable(button->text()));
}

void VerifyCombo(const QComboBox* combo) {
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    const QRect field =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    for (int i = 0; i < combo->count(); ++i) {
        QVERIFY2(combo->fontMetrics().horizontalAdvance(combo->itemText(i)) <= field.width(),
                 qPrintable(combo->itemText(i)));
    }
}

void VerifyTextsFit(const QWidget& window) {
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        VerifyLabel(label);
    }
    for (const QPushButton* button : window.findChildren<QPushButton*>()) {
        VerifyButton(button);
    }
    for (const QComboBox* combo : window.findChildren<QComboBox*>()) {
        VerifyCombo(combo);
    }
}

// The window with its frame, title bar included, lies on the screen's available area.
void VerifyOnScreen(const QWidget& window) {
    const QRect available = window.screen()->availableGeometry();
    QVERIFY2(available.contains(window.frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4 on %5x%6")
                                                                        .arg(window.frameGeometry().x())
                                                                        .arg(window.frameGeometry().y())
                                                                        .arg(window.frameGeometry().width())
                                                                        .arg(window.frameGeometry().height())
                                                                        .arg(available.width())
                                                                        .arg(available.height())));
    QVERIFY(window.minimumSize().width() <= available.width());
    QVERIFY(window.minimumSize().height() <= available.height());
}

// Every control can be reached: inside the window, or scrolled to where the screen is too small
// for the whole window at once.
void VerifyReachable(QWidget& window) {
    auto* scroll = window.findChild<QScrollArea*>(QStringLiteral("windowScroll"));
    QVERIFY(scroll != nullptr);
    QList<QWidget*> controls;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (w->isVisible() && w->focusPolicy() != Qt::NoFocus && qobject_cast<QAbstractScrollArea*>(w) == nullptr &&
            !w->objectName().isEmpty()) {
            controls << w;
        }
    }
    QVERIFY(controls.size() > 10);
    for (QWidget* w : controls) {
        scroll->ensureWidgetVisible(w, 0, 0);
        const QRect shown(w->mapTo(scroll->viewport(), QPoint()), w->size());
        QVERIFY2(scroll->viewport()->rect().contains(shown), qPrintable(w->objectName()));
    }
    scroll->ensureVisible(0, 0);
}

template <typename Dialog>
void VerifyModal(Dialog& dialog) {
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    VerifyTextsFit(dialog);
    VerifyOnScreen(dialog);
    dialog.close();
}

}  // namespace

class LayoutTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void theScreenIsTheOneAskedFor();
    void mainWindowAtDefaultSize();
    void messageLinesWithTheirTexts();
    void successLineAfterAChange();
    void dialogs();
    void assignAddressesFitsTheScreen();
};

void LayoutTest::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    QSettings().clear();
}

void LayoutTest::theScreenIsTheOneAskedFor() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qgetenv("QT_SCALE_FACTOR").toDouble() : 1.0;
    // The screen's size in pixels, as the test's screen file gives it (VEXOR_TEST_SCREEN).
    const QStringList size = QString::fromLatin1(qgetenv("VEXOR_TEST_SCREEN")).split(QLatin1Char('x'));
    const QSize asked = size.size() == 2 ? QSize(size[0].toInt(), size[1].toInt()) : QSize(1280, 800);
    QCOMPARE(screen->geometry().size() * scale, asked);
    QCOMPARE(screen->devicePixelRatio(), scale);
}

void LayoutTest::mainWindowAtDefaultSize() {
    vexor::test::ForgetWindowSettings();
    DialogHarness h(vexor::test::StandardFleet());
    QVERIFY(h.Open());
    QVERIFY(h.WaitSearches(1));
    VerifyOnScreen(h.dialog());
    VerifyTextsFit(h.dialog());
    VerifyReachable(h.dialog());
    // The title and the filter beside it share the top line without covering each other.
    const auto* title = h.dialog().findChild<QLabel*>(QStringLiteral("titleText"));
    QVERIFY(title != nullptr);
    for (const char* name : {"filterEdit", "filterLabel"}) {
        const QWidget* filter = h.dialog().findChild<QWidget*>(QString::fromLatin1(name));
        QVERIFY2(filter != nullptr, name);
        const QRect titleText(title->mapTo(&h.dialog(), QPoint()),
                              QSize(title->fontMetrics().horizontalAdvance(title->text()), title->height()));
        QVERIFY2(!titleText.intersects(QRect(filter->mapTo(&h.dialog(), QPoint()), filter->size())), name);
    }
    // The headers of the four address columns show whole.
    QHeaderView* header = h.List()->horizontalHeader();
    for (int column = 0; column < 4; ++column) {
        const QString heading = h.List()->model()->headerData(column, Qt::Horizontal).toString();
        QVERIFY2(header->fontMetrics().horizontalAdvance(heading) < header->sectionSize(column), qPrintable(heading));
    }
    // So do the widest addresses in the address fields.
    h.TypeAddress("ipAddress", QStringLiteral("255.255.255.255"));
    for (int i = 0; i < 4; ++i) {
        const QLineEdit* octet = h.Field("ipAddress")->Octet(i);
        QVERIFY(octet->fontMetrics().horizontalAdvance(QStringLiteral("255")) + 4 <= octet->width());
    }
}

void LayoutTest::messageLinesWithTheirTexts() {
    // The recorder's own 20 seconds: the countdown shows its longest text a second after Apply.
    vexor::WindowOptions options = vexor::test::QuickTimes();
    options.settle = vexor::test::RealTimes().settle;
    DialogHarness h(vexor::test::StandardFleet(), options);
    QVERIFY(h.Open());
    QVERIFY(h.WaitSearches(1));
    QVERIFY(h.WaitIdle());
    for (const char* gateway : {"10.0.0.1", "192.168.1.1"}) {
        h.TypeAddress("gateway", QString::fromLatin1(gateway));
        h.Click("applyButton");
        if (h.MessageText().isEmpty()) {
            break;
        }
        QCOMPARE(h.MessageText(), QStringLiteral("Invalid Gateway! 10.0.0.1 is outside 192.168.1.0/24"));
        VerifyTextsFit(h.dialog());
    }
    QTRY_COMPARE_WITH_TIMEOUT(h.CountdownText(), QStringLiteral("Please wait while setting. remain 20 seconds"), 3000);
    VerifyTextsFit(h.dialog());
    h.Click("exitButton");
}

void LayoutTest::successLineAfterAChange() {
    DialogHarness h(vexor::test::StandardFleet());
    QVERIFY(h.Open());
    QVERIFY(h.WaitSearches(1));
    QVERIFY(h.WaitIdle());
    h.TypeAddress("ipAddress", QStringLiteral("192.168.1.77"));
    h.Click("applyButton");
    QVERIFY(h.WaitApplies(1, 15000));
    QVERIFY(h.WaitSearches(2));
    QCOMPARE(h.MessageText(), vexor::test::AnswersAt(QStringLiteral("Recorder-1"), QStringLiteral("192.168.1.77")));
    // The line has just been set: the window lays itself out for it before it is drawn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    VerifyTextsFit(h.dialog());
}

void LayoutTest::dialogs() {
    for (const int attempt : {1, 2}) {
        vexor::LoginDialog login(attempt);
        VerifyModal(login);
    }
    vexor::AboutDialog about;
    VerifyModal(about);
    vexor::MessageDialog box(
        QStringLiteral("The recorder accepted the new settings but was not seen with them after the wait."));
    VerifyModal(box);
    vexor::MessageDialog shortBox(QStringLiteral("Time out!"));
    VerifyModal(shortBox);
    // Room for the caption beside a title bar's buttons.
    QFont bold = shortBox.font();
    bold.setBold(true);
    QVERIFY(shortBox.width() > QFontMetrics(bold).horizontalAdvance(shortBox.windowTitle()) + 100);
}

// The window of many recorders at once fits the screen as the main window does: what does not
// fit scrolls, Run, Close and the progress stay reachable, and the widest address shows whole.
void LayoutTest::assignAddressesFitsTheScreen() {
    DialogHarness h(vexor::test::StandardFleet());
    QVERIFY(h.Open());
    QVERIFY(h.WaitSearches(1));
    QVERIFY(h.WaitIdle());
    h.List()->selectAll();
    bool inspected = false;
    QTimer::singleShot(0, [&inspected] {
        auto* dialog = qobject_cast<vexor::BatchDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog != nullptr);
        const auto close = qScopeGuard([dialog] { dialog->reject(); });
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        VerifyOnScreen(*dialog);
        VerifyTextsFit(*dialog);
        VerifyReachable(*dialog);
        for (const char* name : {"runButton", "closeButton", "progressBar"}) {
            QVERIFY2(dialog->findChild<QWidget*>(QString::fromLatin1(name))->isVisible(), name);
        }
        for (const char* name : {"firstAddress", "netmask", "gateway"}) {
            auto* field = dialog->findChild<vexor::Ipv4Field*>(QString::fromLatin1(name));
            QVERIFY2(field != nullptr, name);
            field->SetAddress(0xFFFFFFFF);
            for (int i = 0; i < 4; ++i) {
                const QLineEdit* octet = field->Octet(i);
                QCOMPARE(octet->text(), QStringLiteral("255"));
                QVERIFY2(
                    octet->fontMetrics().horizontalAdvance(QStringLiteral("255")) + 4 <= octet->width(),
                    qPrintable(QStringLiteral("%1: %2 pixels").arg(QString::fromLatin1(name)).arg(octet->width())));
            }
        }
        inspected = true;
    });
    h.Click("assignButton");
    QVERIFY(inspected);
}

QTEST_MAIN(LayoutTest)
#include "layout_test.moc"
