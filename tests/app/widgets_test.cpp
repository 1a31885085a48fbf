/*
 * Tests the program's own widgets, dialogs and state flows one by one, each built directly by its
 * test and driven with real key, mouse and timer events. The address field tests put the field
 * between two line edits and send keys to whatever holds the focus, so focus moves are tested
 * along with the text. Dialog tests that call exec() queue their script first, because exec()
 * blocks until the script ends the dialog. The flow tests replay a list of event words through a
 * flow's transitions, then compare its state, the last state it signalled and the static rule for
 * that state with the data row and, apart from the search flow, with real widgets.
 */
#include "dialogs/about_dialog.h"
#include "widgets/ipv4_field.h"
#include "dialogs/login_dialog.h"
#include "platform/system_hints.h"
#include "window/change_flow.h"
#include "window/device_list_flow.h"
#include "window/message_line.h"
#include "models/device_filter_model.h"
#include "window/search_status.h"
#include "window/settings_panel.h"
#include "window/search_flow.h"
#include "window/site_record_flow.h"
#include "dialogs/close_protocol.h"
#include "models/device_table_model.h"
#include "widgets/device_list_view.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>

using vexor::AboutDialog;
using vexor::Ipv4Field;
using vexor::LoginDialog;

namespace {

// A window with a control before and after the address field, as the field sits in a dialog.
struct FieldHost {
    // Must stay the first member: the three pointers below are built with &window as parent, and
    // members are initialised in the order they are declared. The window owns those children and
    // deletes them with itself, so the struct needs no destructor.
    QWidget window;
    // The order of these three declarations is also the Tab order, because Qt chains widgets in
    // the order they are created. The tests expect Tab to go from before to field to after, so
    // reordering the members breaks them even if the layout stays the same.
    QLineEdit* before = new QLineEdit(&window);
    Ipv4Field* field = new Ipv4Field(&window);
    QLineEdit* after = new QLineEdit(&window);

    // The object names are what FocusName reports, and the tests compare against "before" and
    // "after" literally. The field's own inputs are named by Ipv4Field as octet0 to octet3.
    FieldHost() {
        before->setObjectName(QStringLiteral("before"));
        after->setObjectName(QStringLiteral("after"));
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(before);
        layout->addWidget(field);
        layout->addWidget(after);
    }

    // Has to succeed before keys are sent through the focus: QApplication::focusWidget() is null
    // while no window of the program is active, and the typing helpers pass that pointer straight
    // to QTest. The result is false when the window does not become active in time, which is why
    // callers wrap the call in QVERIFY.
    bool Activate() {
        // Limits settled before the window exists: the offscreen platform cannot take a change
        // of them on a shown window.
        window.ensurePolished();
        window.setMinimumSize(window.minimumSizeHint());
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }
};

// The marker keeps "nothing has the focus" apart from a focused widget without an object name,
// which gives an empty string. Both then read clearly in a failed comparison.
QString FocusName() {
    const QWidget* focus = QApplication::focusWidget();
    return focus != nullptr ? focus->objectName() : QStringLiteral("<none>");
}

// Keys go where the keyboard focus is at each keystroke, as they would from a real keyboard.
void TypeAtFocus(const QString& keys) {
    // The focus widget is asked for again at each character because the field moves the focus
    // while it is being typed into. With "192.168", the 2 completes octet 0 and moves on, so the
    // dot and the 1 after it have to go to octet 1.
    for (const QChar c : keys) {
        // toLatin1() gives 0 for a character outside Latin-1, so this helper suits digits, dots
        // and plain letters. TypeText handles other text.
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }
}

// The octets as they show, joined by dots; a blank octet stays blank.
QString OctetTexts(const Ipv4Field& field) {
    QStringList texts;
    for (int i = 0; i < 4; ++i) {
        texts << field.Octet(i)->text();
    }
    return texts.join(QLatin1Char('.'));
}

// The reverse of OctetTexts. QStringList::value() gives an empty string past the end of the list,
// so a text with fewer than three dots blanks the remaining octets instead of failing. setText()
// is not held back by a validator and needs no focus, which lets a test start from states that are
// awkward to type, such as "10..1.".
void SetOctetTexts(Ipv4Field& field, const QString& dotted) {
    const QStringList texts = dotted.split(QLatin1Char('.'));
    for (int i = 0; i < 4; ++i) {
        field.Octet(i)->setText(texts.value(i));
    }
}

// Gives the field the focus the way a person would: "tab" from the control before it, or
// "octetN" by a click into that octet, which leaves the text cursor there and nothing selected.
void FocusField(FieldHost& host, const QString& how) {
    // The focus goes to the neighbour first and a real Tab key does the rest, so the field is
    // entered just as by keyboard. Calling setFocus() on the field would skip the window's own Tab
    // handling, and with it the part that can go wrong.
    if (how == QStringLiteral("tab")) {
        host.before->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(host.before, Qt::Key_Tab);
    } else {
        // Any text other than "tab" is taken as the object name of a child line edit, and the
        // result is used at once, so a data row may name only octet0 to octet3. The window must be
        // shown by then, so that the centre of the octet is a real place to click.
        QLineEdit* octet = host.field->findChild<QLineEdit*>(how);
        QTest::mouseClick(octet, Qt::LeftButton, Qt::NoModifier, octet->rect().center());
    }
}

void PressAtFocus(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

// Delivers text the way an input method does, so that characters outside Latin-1 (and
// surrogate pairs) reach the line edit unchanged.
void TypeText(QWidget* target, const QString& text) {
    // One step sends one whole character. A character stored as a surrogate pair takes two QChars,
    // and both travel in a single key event; sent separately, the edit would receive two halves
    // that are not characters. A high surrogate at the very end of the text has no partner and
    // goes alone.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString unit = text.mid(i, n);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, unit);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, unit);
        // sendEvent() delivers at once and leaves ownership with the caller, so the events can
        // live on the stack. They go to the given target whether or not it has the focus, unlike
        // those of TypeAtFocus.
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
        // The loop's own increment counts for one QChar, so this adds 1 after a pair and 0
        // otherwise.
        i += n - 1;
    }
}

// Runs `action` once the dialog's modal run has shown and activated it.
void WhenActive(QDialog* dialog, std::function<void()> action) {
    // Call this before exec(): the zero timer is only queued here and fires once an event loop
    // runs, which is the dialog's own. With the dialog as context object the call is dropped if
    // the dialog is destroyed first. The callers' lambdas capture locals by reference, which holds
    // because exec() returns before those locals go out of scope.
    QTimer::singleShot(0, dialog, [dialog, action = std::move(action)] {
        if (!QTest::qWaitForWindowActive(dialog)) {
            qWarning("dialog never became active");
        }
        // The action runs even after a failed wait, because it is the action that ends the dialog.
        // Skipping it would leave exec() waiting for ever, where a warning and a failed check say
        // more.
        action();
    });
}

// Every control lies inside the dialog and shows its whole text.
void VerifyNothingClipped(const QWidget& dialog) {
    // A child's geometry is relative to its parent, so the dialog's area starts at (0, 0) here and
    // only direct children can be compared with it. Call it after the dialog is shown, when the
    // layout has placed the children. A failed QVERIFY2 returns from this helper alone: the
    // failure is recorded, but the calling test runs on.
    const QRect client(QPoint(0, 0), dialog.size());
    for (const QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        QVERIFY2(client.contains(child->geometry()), qPrintable(child->objectName()));
        if (const auto* label = qobject_cast<const QLabel*>(child)) {
            // A label without text, such as one that holds a picture, has no text to cut off; its
            // position was checked above. For a label with text the size hint is the room the text
            // needs in the current font, so a larger font or a longer text shows up here.
            if (!label->text().isEmpty()) {
                const QSize need = label->sizeHint();
                QVERIFY2(need.width() <= label->width() && need.height() <= label->height(), qPrintable(label->text()));
            }
        } else if (const auto* button = qobject_cast<const QPushButton*>(child)) {
            QVERIFY2(button->sizeHint().width() <= button->width(), qPrintable(button->text()));
        }
    }
}

// Edit, Prompt and ClickButton find widgets by object name and use what they get without a check.
// Renaming a control in a dialog therefore needs the same change in these tests.
QLineEdit* Edit(const QWidget& dialog, const char* name) {
    return dialog.findChild<QLineEdit*>(QString::fromLatin1(name));
}

QString Prompt(const QWidget& dialog) {
    return dialog.findChild<QLabel*>(QStringLiteral("prompt"))->text();
}

void ClickButton(const QWidget& dialog, const char* name) {
    QTest::mouseClick(dialog.findChild<QPushButton*>(QString::fromLatin1(name)), Qt::LeftButton);
}

// The attempt number given to LoginDialog picks between these two: loginPrompt expects the first
// text for 1 and the second for 0 and 2.
const QString kFirstPrompt = QStringLiteral("Please input your username and password.");
const QString kRetryPrompt = QStringLiteral("Invalid Username/Password Combination.");

}  // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data is no
// test: it fills a table for the slot of the same name without the ending, which then runs once
// for each row. Both must be declared as private slots, or Qt Test does not find them. Each test
// builds its own widgets, so what can carry over from one to the next is application-wide state
// such as the clipboard.
class WidgetsTest : public QObject {
    Q_OBJECT

private slots:
    void changeFlowStatesAndThePanel_data();
    void changeFlowStatesAndThePanel();
    void searchFlowStatesAndWhatTheWindowShows_data();
    void searchFlowStatesAndWhatTheWindowShows();
    void siteRecordStatesAndItsControls_data();
    void siteRecordStatesAndItsControls();
    void deviceListStatesAndThePanel_data();
    void deviceListStatesAndThePanel();
    void addressRoundTrip_data();
    void addressRoundTrip();
    void blankOctetReadsZero_data();
    void blankOctetReadsZero();
    void clearAddress();
    void typing_data();
    void typing();
    void backspaceInEmptyOctetMovesBack();
    void typeWholeAddress_data();
    void typeWholeAddress();
    void selectAllThenOtherKeys_data();
    void selectAllThenOtherKeys();
    void pasteAddress_data();
    void pasteAddress();
    void copyAddress_data();
    void copyAddress();
    void accessibleNameReachesOctets();
    void tabTreatsFieldAsOneControl();
    void disabledKeepsValue();
    void octetsFitAtSizeHint();

    void settingsPanelFollowsTheShownRecorder();
    void statusLineNamesTheCardsNotSearched_data();
    void statusLineNamesTheCardsNotSearched();
    void nothingFoundExplainsEachCard_data();
    void nothingFoundExplainsEachCard();

    void loginLayout();
    void loginPrompt_data();
    void loginPrompt();
    void loginFocusAndEnter_data();
    void loginFocusAndEnter();
    void loginCancelGivesNoAnswer_data();
    void loginCancelGivesNoAnswer();
    void loginOkCopiesTexts_data();
    void loginOkCopiesTexts();
    void loginAnswerIsTakenAtOk();

    void aboutBox();
    void aboutEndsWithKeys_data();
    void aboutEndsWithKeys();
};

void WidgetsTest::addressRoundTrip_data() {
    QTest::addColumn<quint32>("packed");
    QTest::addColumn<QString>("dotted");
    QTest::newRow("10.0.0.1") << quint32{0x0A000001} << QStringLiteral("10.0.0.1");
    QTest::newRow("192.168.1.20") << quint32{0xC0A80114} << QStringLiteral("192.168.1.20");
    QTest::newRow("broadcast") << quint32{0xFFFFFFFF} << QStringLiteral("255.255.255.255");
    // An address of zero has to show four zeros and count as filled in. A blank field reads as 0
    // as well, so only IsBlank() tells the two apart.
    QTest::newRow("zero shows zeros") << quint32{0} << QStringLiteral("0.0.0.0");
}

void WidgetsTest::addressRoundTrip() {
    QFETCH(quint32, packed);
    QFETCH(QString, dotted);
    Ipv4Field field;
    // AddressEdited reports the user's edits. Setting the address from code must not raise it, or
    // filling the field would look like typing; the count is checked to be 0 after SetAddress and
    // the reads.
    QSignalSpy edited(&field, &Ipv4Field::AddressEdited);
    field.SetAddress(packed);
    const QStringList parts = dotted.split(QLatin1Char('.'));
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(field.Octet(i)->text(), parts.at(i));
        // The names are checked because the other tests find octets and follow the focus by them.
        QCOMPARE(field.Octet(i)->objectName(), QStringLiteral("octet%1").arg(i));
    }
    QCOMPARE(field.GetAddress(), packed);
    QVERIFY(!field.IsBlank());
    QCOMPARE(edited.count(), 0);
    // An index past the last octet gives null, not the nearest octet.
    QCOMPARE(field.Octet(4), nullptr);
}

// A blank octet counts as 0 in its own place and shifts nothing: 10, blank, blank, 1 reads as
// 0x0A000001, the same as 10.0.0.1. The field counts as blank only when all four octets are empty,
// so these mixed rows expect false.
void WidgetsTest::blankOctetReadsZero_data() {
    QTest::addColumn<QStringList>("octets");
    QTest::addColumn<quint32>("packed");
    QTest::addColumn<bool>("blank");
    QTest::newRow("first blank") << QStringList{"", "168", "1", "20"} << quint32{0x00A80114} << false;
    QTest::newRow("middle blank") << QStringList{"10", "", "", "1"} << quint32{0x0A000001} << false;
    QTest::newRow("last blank") << QStringList{"10", "1", "2", ""} << quint32{0x0A010200} << false;
    QTest::newRow("all blank") << QStringList{"", "", "", ""} << quint32{0} << true;
}

void WidgetsTest::blankOctetReadsZero() {
    QFETCH(QStringList, octets);
    QFETCH(quint32, packed);
    QFETCH(bool, blank);
    Ipv4Field field;
    for (int i = 0; i < 4; ++i) {
        field.Octet(i)->setText(octets.at(i));
    }
    QCOMPARE(field.GetAddress(), packed);
    QCOMPARE(field.IsBlank(), blank);
}

void WidgetsTest::clearAddress() {
    Ipv4Field field;
    field.SetAddress(0xC0A80114);
    field.ClearAddress();
    QVERIFY(field.IsBlank());
    for (int i = 0; i < 4; ++i) {
        QVERIFY(field.Octet(i)->text().isEmpty());
    }
    QCOMPARE(field.GetAddress(), quint32{0});
}

// Each row gives the keys, the octets they leave and the octet that has the focus afterwards. Two
// things move the focus forward: a third digit that is accepted, and a dot in an octet that holds
// something.
void WidgetsTest::typing_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QStringList>("octets");
    QTest::addColumn<QString>("focus");
    // After 192 the focus is already in octet 1, so the dot that follows meets an empty octet and
    // must do nothing. After the lone 1 in octet 2 it is the dot that moves on. If the dot after a
    // full octet moved the focus too, 168 would land in octet 2.
    QTest::newRow("dots and third digits advance")
        << QStringLiteral("192.168.1.20") << QStringList{"192", "168", "1", "20"} << QStringLiteral("octet3");
    QTest::newRow("short octets") << QStringLiteral("10.0.0.1") << QStringList{"10", "0", "0", "1"}
                                  << QStringLiteral("octet3");
    // The first dot leaves octet 0 for octet 1, the second finds octet 1 empty and stays, so the 2
    // goes into octet 1.
    QTest::newRow("doubled dot does not skip a box")
        << QStringLiteral("1..2") << QStringList{"1", "2", "", ""} << QStringLiteral("octet1");
    QTest::newRow("dot in an empty octet stays")
        << QStringLiteral(".5") << QStringList{"5", "", "", ""} << QStringLiteral("octet0");
    // 3 and 30 are in range, 300 is above 255, so the last 0 is dropped and 30 stays. As no third
    // digit was taken, the focus does not move either.
    QTest::newRow("300 is refused at its last digit")
        << QStringLiteral("300") << QStringList{"30", "", "", ""} << QStringLiteral("octet0");
    QTest::newRow("256 is refused at its last digit")
        << QStringLiteral("256") << QStringList{"25", "", "", ""} << QStringLiteral("octet0");
    QTest::newRow("255 is taken and advances")
        << QStringLiteral("255") << QStringList{"255", "", "", ""} << QStringLiteral("octet1");
    QTest::newRow("letters and signs are refused")
        << QStringLiteral("a1-b+2 ") << QStringList{"12", "", "", ""} << QStringLiteral("octet0");
    // The 4 lands in octet 3, where a dot has nowhere to go and is ignored. The 5 then joins the 4
    // to make 45.
    QTest::newRow("last octet does not advance")
        << QStringLiteral("1.2.3.4.5") << QStringList{"1", "2", "3", "45"} << QStringLiteral("octet3");
}

void WidgetsTest::typing() {
    QFETCH(QString, keys);
    QFETCH(QStringList, octets);
    QFETCH(QString, focus);
    FieldHost host;
    QVERIFY(host.Activate());
    QSignalSpy edited(host.field, &Ipv4Field::AddressEdited);
    // Setting the focus on the field as a whole must hand it to octet 0, which the next line
    // checks before anything is typed.
    host.field->setFocus(Qt::TabFocusReason);
    QCOMPARE(FocusName(), QStringLiteral("octet0"));

    TypeAtFocus(keys);

    for (int i = 0; i < 4; ++i) {
        QCOMPARE(host.field->Octet(i)->text(), octets.at(i));
    }
    QCOMPARE(FocusName(), focus);
    // The expected address is built from the expected octets, with toUInt() giving 0 for an empty
    // one. The octets 1, 2, blank, blank make 0x01020000.
    quint32 packed = 0;
    for (const QString& octet : octets) {
        packed = (packed << 8) | octet.toUInt();
    }
    QCOMPARE(host.field->GetAddress(), packed);
    // The test asks for at least one signal and no exact number, since how many a run of keys
    // raises is not part of what it fixes.
    QVERIFY(edited.count() > 0);
}

// Typing 10.2 leaves 2 in octet 1. The first Backspace deletes the 2 and stays, the second finds
// the octet empty and only moves back, leaving 10 whole, and the third deletes the 0. That last
// step also shows that the cursor arrived behind the 10 with nothing selected.
void WidgetsTest::backspaceInEmptyOctetMovesBack() {
    FieldHost host;
    QVERIFY(host.Activate());
    host.field->setFocus(Qt::TabFocusReason);
    TypeAtFocus(QStringLiteral("10.2"));
    QCOMPARE(FocusName(), QStringLiteral("octet1"));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    QCOMPARE(host.field->Octet(1)->text(), QString());
    QCOMPARE(FocusName(), QStringLiteral("octet1"));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    QCOMPARE(FocusName(), QStringLiteral("octet0"));
    QCOMPARE(host.field->Octet(0)->text(), QStringLiteral("10"));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    QCOMPARE(host.field->Octet(0)->text(), QStringLiteral("1"));
}

void WidgetsTest::typeWholeAddress_data() {
    QTest::addColumn<QString>("old");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("selectAll");
    QTest::addColumn<QString>("address");

    // Five addresses times three ways of starting make fifteen rows. The addresses mix octets of
    // one, two and three digits, so the focus moves on both by a dot and by a third digit, over
    // old octets that are longer or shorter than the new ones.
    for (const char* address : {"192.168.100.177", "10.61.100.177", "1.2.3.4", "255.255.255.0", "100.2.30.255"}) {
        QTest::addRow("blank, %s", address) << ""
                                            << "tab" << false << address;
        QTest::addRow("over 192.168.1.10 after Tab, %s", address) << "192.168.1.10"
                                                                  << "tab" << false << address;
        QTest::addRow("over 255.255.255.0, Ctrl+A after Tab, %s", address) << "255.255.255.0"
                                                                           << "tab" << true << address;
    }
    // These rows press Ctrl+A from different octets. The first digit typed must replace the whole
    // field and go into octet 0, wherever the cursor was; starting from octet 3 instead, the
    // address could not fit.
    QTest::newRow("Ctrl+A in octet 0") << "192.168.1.10"
                                       << "octet0" << true << "10.61.100.177";
    QTest::newRow("Ctrl+A with the cursor in octet 2") << "192.168.1.10"
                                                       << "octet2" << true << "10.61.100.177";
    QTest::newRow("Ctrl+A in the last octet") << "255.255.255.0"
                                              << "octet3" << true << "10.61.100.177";
    QTest::newRow("Ctrl+A over blanks") << "10..1."
                                        << "octet1" << true << "192.168.100.177";
}

void WidgetsTest::typeWholeAddress() {
    QFETCH(QString, old);
    QFETCH(QString, focus);
    QFETCH(bool, selectAll);
    QFETCH(QString, address);
    FieldHost host;
    QVERIFY(host.Activate());
    SetOctetTexts(*host.field, old);
    FocusField(host, focus);
    QVERIFY(host.field->isAncestorOf(QApplication::focusWidget()));
    QSignalSpy edited(host.field, &Ipv4Field::AddressEdited);

    if (selectAll) {
        PressAtFocus(Qt::Key_A, Qt::ControlModifier);
        // Select all covers the four octets together, though each is a line edit with a selection
        // of its own. A blank octet passes too, as both its text and its selection are empty.
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(host.field->Octet(i)->selectedText(), host.field->Octet(i)->text());
        }
    }
    TypeAtFocus(address);

    QCOMPARE(OctetTexts(*host.field), address);
    QCOMPARE(FocusName(), QStringLiteral("octet3"));
    QVERIFY(edited.count() > 0);
}

// With the whole field selected, Backspace and Delete blank all four octets and put the focus in
// octet 0. A key that cannot start an address changes nothing, raises no signal and leaves the
// focus where it was.
void WidgetsTest::selectAllThenOtherKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("octets");
    QTest::addColumn<bool>("edited");
    QTest::addColumn<QString>("focus");

    QTest::newRow("Backspace blanks the field") << int{Qt::Key_Backspace} << "..." << true << "octet0";
    QTest::newRow("Delete blanks the field") << int{Qt::Key_Delete} << "..." << true << "octet0";
    QTest::newRow("a letter is refused") << int{Qt::Key_X} << "192.168.1.10" << false << "octet2";
    QTest::newRow("a dot is refused") << int{Qt::Key_Period} << "192.168.1.10" << false << "octet2";
}

void WidgetsTest::selectAllThenOtherKeys() {
    QFETCH(int, key);
    QFETCH(QString, octets);
    QFETCH(bool, edited);
    QFETCH(QString, focus);
    FieldHost host;
    QVERIFY(host.Activate());
    host.field->SetAddress(0xC0A8010A);
    FocusField(host, QStringLiteral("octet2"));
    QSignalSpy spy(host.field, &Ipv4Field::AddressEdited);

    PressAtFocus(Qt::Key_A, Qt::ControlModifier);
    PressAtFocus(static_cast<Qt::Key>(key));
    QCOMPARE(OctetTexts(*host.field), octets);
    QCOMPARE(spy.count() > 0, edited);
    QCOMPARE(FocusName(), focus);

    // A refused key leaves the whole field selected; an arrow key then ends that, and typing
    // goes back to the one octet.
    if (!edited) {
        QCOMPARE(host.field->Octet(0)->selectedText(), QStringLiteral("192"));
        PressAtFocus(Qt::Key_Right);
        QVERIFY(!host.field->Octet(0)->hasSelectedText());
        TypeAtFocus(QStringLiteral("5"));
        // Right left the cursor behind the 1 of octet 2, so the 5 makes 15 there and the other
        // octets keep their values. Had the whole selection still been in force, the 5 would have
        // replaced the address.
        QCOMPARE(OctetTexts(*host.field), QStringLiteral("192.168.15.10"));
    }
}

// A whole address on the clipboard replaces all four octets whichever one has the focus; a lone
// number goes into the focused octet. Anything else is refused as a whole, so the expected octets
// of those rows equal the old ones.
void WidgetsTest::pasteAddress_data() {
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("old");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("selectAll");
    QTest::addColumn<QString>("octets");

    QTest::newRow("address into a blank field") << "10.61.100.177"
                                                << "..."
                                                << "tab" << false << "10.61.100.177";
    QTest::newRow("address into octet 2") << "192.168.1.20"
                                          << "10.0.0.1"
                                          << "octet2" << false << "192.168.1.20";
    // White space at the ends is dropped, as text copied from a page or a terminal often brings
    // some. White space inside is not: "10. 0.0.1" is among the refused texts below.
    QTest::newRow("blanks around") << " \t10.0.0.1 \n"
                                   << "192.168.1.20"
                                   << "octet3" << false << "10.0.0.1";
    QTest::newRow("over the whole selection") << "172.16.5.200"
                                              << "192.168.1.20"
                                              << "octet1" << true << "172.16.5.200";
    QTest::newRow("number into its octet") << "7"
                                           << "10.0.0."
                                           << "octet3" << false << "10.0.0.7";

    // In turn: too few octets, one above 255, too many, a trailing letter, a blank inside, a
    // number of four digits, a number above 255, no number at all, and empty text. The target
    // octet starts blank, so a paste that kept only the digits that fit would show.
    const char* refused[] = {"10.0.0", "10.0.0.256", "1.2.3.4.5", "10.0.0.1x", "10. 0.0.1", "1234", "300", "abc", ""};
    for (const char* text : refused) {
        QTest::addRow("refused '%s'", text) << text << "192.168.1."
                                            << "octet3" << false << "192.168.1.";
    }
    // A lone number cannot stand for a whole address, so with all four octets selected it is
    // refused instead of wiping the other three.
    QTest::newRow("number over the whole selection") << "7"
                                                     << "192.168.1.20"
                                                     << "octet3" << true << "192.168.1.20";
}

void WidgetsTest::pasteAddress() {
    QFETCH(QString, clipboard);
    QFETCH(QString, old);
    QFETCH(QString, focus);
    QFETCH(bool, selectAll);
    QFETCH(QString, octets);
    FieldHost host;
    QVERIFY(host.Activate());
    SetOctetTexts(*host.field, old);
    FocusField(host, focus);
    if (selectAll) {
        PressAtFocus(Qt::Key_A, Qt::ControlModifier);
    }
    QGuiApplication::clipboard()->setText(clipboard);
    // The spy starts after the old texts are set and the focus is placed, so it counts the paste
    // alone. The signal must come exactly when the octets change: a refused paste raises none.
    QSignalSpy edited(host.field, &Ipv4Field::AddressEdited);

    PressAtFocus(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(OctetTexts(*host.field), octets);
    QCOMPARE(edited.count() > 0, octets != old);
}

// Copy takes a part selected within one octet as it is, and otherwise the whole address with its
// dots, even when nothing is selected. Cut follows the same choice and also removes what it
// copied.
void WidgetsTest::copyAddress_data() {
    QTest::addColumn<QString>("old");
    QTest::addColumn<QString>("selection");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("copied");
    QTest::addColumn<QString>("octets");

    const int copy = Qt::Key_C;
    QTest::newRow("whole field") << "10.0.0.1"
                                 << "all" << copy << "10.0.0.1"
                                 << "10.0.0.1";
    QTest::newRow("nothing selected") << "192.168.1.20"
                                      << "none" << copy << "192.168.1.20"
                                      << "192.168.1.20";
    // The clipboard gets a complete address with 0 for each blank octet, so that it can be pasted
    // elsewhere, but the blanks in the field itself stay blank.
    QTest::newRow("blank octets read 0") << "10..0."
                                         << "none" << copy << "10.0.0.0"
                                         << "10..0.";
    QTest::newRow("blank field") << "..."
                                 << "all" << copy << "0.0.0.0"
                                 << "...";
    QTest::newRow("part of an octet") << "192.168.1.20"
                                      << "part" << copy << "68"
                                      << "192.168.1.20";
    QTest::newRow("cut whole field") << "10.0.0.1"
                                     << "all" << int{Qt::Key_X} << "10.0.0.1"
                                     << "...";
    // Two digits are cut from 168, which leaves 1 in octet 1 and the other octets alone.
    QTest::newRow("cut part of an octet") << "192.168.1.20"
                                          << "part" << int{Qt::Key_X} << "68"
                                          << "192.1.1.20";
}

void WidgetsTest::copyAddress() {
    QFETCH(QString, old);
    QFETCH(QString, selection);
    QFETCH(int, key);
    QFETCH(QString, copied);
    QFETCH(QString, octets);
    FieldHost host;
    QVERIFY(host.Activate());
    SetOctetTexts(*host.field, old);
    FocusField(host, QStringLiteral("octet1"));
    if (selection == QStringLiteral("all")) {
        PressAtFocus(Qt::Key_A, Qt::ControlModifier);
    } else if (selection == QStringLiteral("part")) {
        // End puts the cursor behind the last digit, and two Shift+Left select the last two: 68
        // out of 168 in octet 1.
        PressAtFocus(Qt::Key_End);
        PressAtFocus(Qt::Key_Left, Qt::ShiftModifier);
        PressAtFocus(Qt::Key_Left, Qt::ShiftModifier);
    }
    // A known text goes on the clipboard first. Without it, a copy that did nothing could pass on
    // what an earlier row had left there.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QSignalSpy edited(host.field, &Ipv4Field::AddressEdited);

    PressAtFocus(static_cast<Qt::Key>(key), Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
    QCOMPARE(OctetTexts(*host.field), octets);
    QCOMPARE(edited.count() > 0, octets != old);
}

// To a screen reader the octets are separate edits, so each has to carry the name of the whole
// field, with its place from 1 to 4 in the description. Octet 0 is described with a 1. The
// interfaces come from Qt's cache and are not deleted here.
void WidgetsTest::accessibleNameReachesOctets() {
    FieldHost host;
    host.field->setAccessibleName(QStringLiteral("Gateway"));
    QVERIFY(host.Activate());
    for (int i = 0; i < 4; ++i) {
        QAccessibleInterface* octet = QAccessible::queryAccessibleInterface(host.field->Octet(i));
        QVERIFY(octet != nullptr);
        QCOMPARE(octet->text(QAccessible::Name), QStringLiteral("Gateway"));
        QVERIFY(octet->text(QAccessible::Description).contains(QString::number(i + 1)));
    }
    // A name given while shown reaches the octet that gets the focus next.
    host.field->setAccessibleName(QStringLiteral("IP Address"));
    FocusField(host, QStringLiteral("tab"));
    QCOMPARE(QAccessible::queryAccessibleInterface(QApplication::focusWidget())->text(QAccessible::Name),
             QStringLiteral("IP Address"));
}

void WidgetsTest::tabTreatsFieldAsOneControl() {
    FieldHost host;
    QVERIFY(host.Activate());
    host.before->setFocus(Qt::OtherFocusReason);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(FocusName(), QStringLiteral("octet0"));
    TypeAtFocus(QStringLiteral("10.1"));
    QCOMPARE(FocusName(), QStringLiteral("octet1"));

    // From inside, Tab leaves the field instead of walking the octets.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(FocusName(), QStringLiteral("after"));

    // Qt reports Shift+Tab as Key_Backtab with Shift held, so the test sends that. Coming from
    // behind, the focus lands in octet 0 and not in the octet nearest to it, the same as with Tab.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(FocusName(), QStringLiteral("octet0"));

    // Starting from octet 2 shows that Shift+Tab leaves the field at once and does not stop at
    // octet 1 or 0.
    host.field->Octet(2)->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(FocusName(), QStringLiteral("before"));
    QCOMPARE(host.field->GetAddress(), quint32{0x0A010000});
}

// Disabling stops input and focus, not access from code: the address can still be read and set.
// The settings panel relies on this, since under DHCP its greyed-out fields go on showing the
// recorder's address.
void WidgetsTest::disabledKeepsValue() {
    FieldHost host;
    QVERIFY(host.Activate());
    host.field->SetAddress(0x0A000001);
    host.field->setEnabled(false);
    for (int i = 0; i < 4; ++i) {
        QVERIFY(!host.field->Octet(i)->isEnabled());
    }
    QCOMPARE(host.field->GetAddress(), quint32{0x0A000001});
    QCOMPARE(host.field->Octet(3)->text(), QStringLiteral("1"));

    // A disabled field is skipped by Tab.
    host.before->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(FocusName(), QStringLiteral("after"));

    // Setting a value while disabled shows it too.
    host.field->SetAddress(0xC0A80114);
    QCOMPARE(host.field->Octet(0)->text(), QStringLiteral("192"));

    host.field->setEnabled(true);
    for (int i = 0; i < 4; ++i) {
        QVERIFY(host.field->Octet(i)->isEnabled());
    }
    QCOMPARE(host.field->GetAddress(), quint32{0xC0A80114});
}

void WidgetsTest::octetsFitAtSizeHint() {
    // Declared before the field, so the field is destroyed first and takes itself off its parent.
    // In the other order the window would try to delete a child that lives on the stack.
    QWidget window;
    Ipv4Field field(&window);
    // The window has no layout, so the field keeps exactly the size it asked for, and the checks
    // below judge the hint itself and not what a layout made of it.
    field.resize(field.sizeHint());
    field.SetAddress(0xFFFFFFFF);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (int i = 0; i < 4; ++i) {
        const QLineEdit* octet = field.Octet(i);
        // Each octet must have room for 255 plus 4 pixels to spare, measured in the octet's own
        // font, so the check holds for whatever font the platform gives.
        QVERIFY2(octet->fontMetrics().horizontalAdvance(octet->text()) + 4 <= octet->width(),
                 qPrintable(QStringLiteral("octet %1 is %2 px wide").arg(i).arg(octet->width())));
        QVERIFY(octet->fontMetrics().height() <= octet->height());
    }
    QVERIFY(field.sizeHint().width() >= field.fontMetrics().horizontalAdvance(QStringLiteral("255.255.255.255")));
    // With the minimum equal to the hint, a layout cannot squeeze the field below the size at
    // which the octets fit.
    QCOMPARE(field.minimumSizeHint(), field.sizeHint());
}

void WidgetsTest::loginLayout() {
    LoginDialog dialog(2);  // the longer of the two prompts
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Login"));
    // Equal limits mean that the dialog cannot be resized. The text then has to fit at that one
    // size, which VerifyNothingClipped checks once the dialog is shown.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QCOMPARE(Edit(dialog, "passwordEdit")->echoMode(), QLineEdit::Password);
    QCOMPARE(Edit(dialog, "userNameEdit")->echoMode(), QLineEdit::Normal);
    auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("okButton"));
    auto* cancel = dialog.findChild<QPushButton*>(QStringLiteral("cancelButton"));
    QVERIFY(ok != nullptr && cancel != nullptr);
    // Enter in a text field presses the default button, so this is what lets a login be given from
    // the keyboard without leaving the password field.
    QVERIFY(ok->isDefault());
    QVERIFY(!cancel->isDefault());
    // The labels name their fields and move the focus to them.
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->objectName() != QStringLiteral("prompt")) {
            QVERIFY(qobject_cast<QLineEdit*>(label->buddy()) != nullptr);
        }
    }

    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    VerifyNothingClipped(dialog);
    // Prompt, user name, password and the buttons, top to bottom.
    QVERIFY(dialog.findChild<QLabel*>(QStringLiteral("prompt"))->y() < Edit(dialog, "userNameEdit")->y());
    QVERIFY(Edit(dialog, "userNameEdit")->y() < Edit(dialog, "passwordEdit")->y());
    QVERIFY(Edit(dialog, "passwordEdit")->y() < ok->y());
    QCOMPARE(ok->y(), cancel->y());
    QVERIFY(ok->x() < cancel->x());

    // The tab order as an installer types: user name, password, OK, Cancel, and round again.
    QCOMPARE(FocusName(), QStringLiteral("userNameEdit"));
    TypeText(Edit(dialog, "userNameEdit"), QStringLiteral("admin"));
    // The list ends with the field it started from, so the loop also proves that the chain is
    // closed and that no other control takes the focus.
    for (const char* next : {"passwordEdit", "okButton", "cancelButton", "userNameEdit"}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(FocusName(), QString::fromLatin1(next));
    }
    // The loop left the focus in the user name, so Alt+P has to move it, and Alt+U then has to
    // bring it back. Both letters come from the labels, whose buddies were checked above.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::AltModifier);
    QCOMPARE(FocusName(), QStringLiteral("passwordEdit"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_U, Qt::AltModifier);
    QCOMPARE(FocusName(), QStringLiteral("userNameEdit"));
}

void WidgetsTest::loginPrompt_data() {
    QTest::addColumn<int>("attempt");
    QTest::addColumn<QString>("prompt");
    QTest::newRow("first") << 1 << kFirstPrompt;
    QTest::newRow("second") << 2 << kRetryPrompt;
    QTest::newRow("zero") << 0 << kRetryPrompt;
}

void WidgetsTest::loginPrompt() {
    QFETCH(int, attempt);
    QFETCH(QString, prompt);
    LoginDialog dialog(attempt);
    // The prompt is stored in the script and compared after exec(). A failed QCOMPARE inside the
    // lambda would return from the lambda alone, before the Escape, and the dialog would stay
    // open.
    QString shown;
    WhenActive(&dialog, [&] {
        shown = Prompt(dialog);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    });
    dialog.exec();
    QCOMPARE(shown, prompt);
}

// A name alone is enough for an answer, with an empty password, as the first row expects. Without
// a name Enter does not answer.
void WidgetsTest::loginFocusAndEnter_data() {
    QTest::addColumn<QString>("keptUserName");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QString>("password");
    // The focus starts on the first empty field, and the keys go there.
    QTest::newRow("empty prompt: typed name and Enter") << "" << "installer" << "userNameEdit" << true << "installer" << "";
    QTest::newRow("kept name: typed password and Enter") << "installer" << "1234" << "passwordEdit" << true << "installer"
                                                         << "1234";
    // Enter right away in an empty prompt sends nothing: the prompt stays, waiting for a name.
    QTest::newRow("empty prompt: Enter right away") << "" << "" << "userNameEdit" << false << "" << "";
}

// Only keys: what is typed at once goes to the first empty field, and Enter answers from there.
void WidgetsTest::loginFocusAndEnter() {
    QFETCH(QString, keptUserName);
    QFETCH(QString, typed);
    QFETCH(QString, focus);
    QFETCH(bool, answered);
    QFETCH(QString, userName);
    QFETCH(QString, password);
    // A kept user name belongs to a second attempt, after a failed login, and no name to the
    // first. SetUserName must come before the dialog is shown, because the starting focus depends
    // on which field is empty.
    LoginDialog dialog(keptUserName.isEmpty() ? 1 : 2);
    dialog.SetUserName(keptUserName);
    QString focusAtStart;
    bool openAfterEnter = false;
    WhenActive(&dialog, [&] {
        focusAtStart = FocusName();
        QTest::keyClicks(QApplication::focusWidget(), typed);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Tells whether Enter ended the dialog. Escape is sent only if it did not: then something
        // still has to end exec(), while after an answer the dialog is gone and the key would have
        // no place to go.
        openAfterEnter = dialog.isVisible();
        if (openAfterEnter) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        }
    });
    const int result = dialog.exec();
    QCOMPARE(focusAtStart, focus);
    QCOMPARE(openAfterEnter, !answered);
    QCOMPARE(result, answered ? int{QDialog::Accepted} : int{QDialog::Rejected});
    QCOMPARE(dialog.Answer().has_value(), answered);
    if (answered) {
        QCOMPARE(dialog.Answer()->userName, userName);
        QCOMPARE(dialog.Answer()->password, password);
    }
}

// The three rows end the dialog by different routes: a button, a key, and the closing of the
// window. Each must count as a cancel.
void WidgetsTest::loginCancelGivesNoAnswer_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel button") << QStringLiteral("button");
    QTest::newRow("Escape key") << QStringLiteral("escape");
    QTest::newRow("close box") << QStringLiteral("close");
}

// Both fields are filled before the dialog is cancelled, so there is a complete login that could
// wrongly be handed out. With empty fields the last check would prove little.
void WidgetsTest::loginCancelGivesNoAnswer() {
    QFETCH(QString, how);
    LoginDialog dialog(1);
    WhenActive(&dialog, [&] {
        Edit(dialog, "userNameEdit")->setFocus();
        TypeText(Edit(dialog, "userNameEdit"), QStringLiteral("intruder"));
        TypeText(Edit(dialog, "passwordEdit"), QStringLiteral("guess"));
        if (how == QStringLiteral("button")) {
            ClickButton(dialog, "cancelButton");
        } else if (how == QStringLiteral("escape")) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else {
            dialog.close();
        }
    });
    QCOMPARE(dialog.exec(), int{QDialog::Rejected});
    // What was typed is no answer.
    QVERIFY(!dialog.Answer().has_value());
}

// The texts must come back unchanged. The second row guards against trimming, down to a password
// of blanks alone. The third, repeated 40 times, guards against a length limit and against the
// loss of characters that an 8-bit encoding cannot hold.
void WidgetsTest::loginOkCopiesTexts_data() {
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QString>("password");
    QTest::newRow("ascii") << QStringLiteral("admin") << QStringLiteral("12345");
    QTest::newRow("blanks kept") << QStringLiteral(" admin ") << QStringLiteral("  ");
    QTest::newRow("long, outside ascii") << QString::fromUtf8("Jürgen Ångström")
                                         << QString::fromUtf8("pässwörd-€-日本語-Ωmega-\xF0\x9F\x94\x92-").repeated(40);
}

void WidgetsTest::loginOkCopiesTexts() {
    QFETCH(QString, userName);
    QFETCH(QString, password);
    LoginDialog dialog(2);
    // TypeText and not keyClicks, because the third row has characters that QTest's char-based
    // keys cannot carry. Both edits are addressed directly, so the test does not depend on where
    // the focus starts.
    WhenActive(&dialog, [&] {
        TypeText(Edit(dialog, "userNameEdit"), userName);
        TypeText(Edit(dialog, "passwordEdit"), password);
        ClickButton(dialog, "okButton");
    });
    QCOMPARE(dialog.exec(), int{QDialog::Accepted});
    QVERIFY(dialog.Answer().has_value());
    QCOMPARE(dialog.Answer()->userName, userName);
    QCOMPARE(dialog.Answer()->password, password);
}

void WidgetsTest::loginAnswerIsTakenAtOk() {
    LoginDialog dialog(1);
    WhenActive(&dialog, [&] {
        TypeText(Edit(dialog, "userNameEdit"), QStringLiteral("someone"));
        ClickButton(dialog, "okButton");
    });
    QCOMPARE(dialog.exec(), int{QDialog::Accepted});
    // A field changed after OK leaves the answer as it was.
    Edit(dialog, "userNameEdit")->setText(QStringLiteral("someone else"));
    QVERIFY(dialog.Answer().has_value());
    QCOMPARE(dialog.Answer()->userName, QStringLiteral("someone"));
    // OK with a name and an untouched password field gives an empty password inside an answer,
    // which is not the same as no answer.
    QCOMPARE(dialog.Answer()->password, QString());
}

void WidgetsTest::aboutBox() {
    AboutDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("About Vexor Utility"));
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    auto* text = dialog.findChild<QLabel*>(QStringLiteral("aboutText"));
    QVERIFY(text != nullptr);
    // The text is compared exactly, including the blank at the end of the first line. A new
    // version number in the dialog needs the same change here.
    QCOMPARE(text->text().split(QLatin1Char('\n')), (QStringList{"Vexor Utility ", "Vexor Systems", "Version:2.4.1"}));
    auto* icon = dialog.findChild<QLabel*>(QStringLiteral("aboutIcon"));
    QVERIFY(icon != nullptr);
    QVERIFY(!icon->pixmap().isNull());
    auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("okButton"));
    QVERIFY(ok != nullptr && ok->isDefault());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    VerifyNothingClipped(dialog);
    // Icon, text and OK from left to right.
    QVERIFY(icon->geometry().right() < text->x());
    QVERIFY(text->geometry().right() < ok->x());
}

void WidgetsTest::aboutEndsWithKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("result");
    QTest::newRow("Enter") << int{Qt::Key_Return} << int{QDialog::Accepted};
    QTest::newRow("Escape") << int{Qt::Key_Escape} << int{QDialog::Rejected};
}

void WidgetsTest::aboutEndsWithKeys() {
    QFETCH(int, key);
    QFETCH(int, result);
    AboutDialog dialog;
    // Enter reaches OK because it is the default button, and Escape is QDialog's own reject. The
    // key is captured by value and the script does nothing else, since either key ends exec().
    WhenActive(&dialog, [key] { QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key)); });
    QCOMPARE(dialog.exec(), result);
}

// The panel is filled when another recorder is shown, and only then: what is typed for the one
// shown survives the selection events of rows moving around it.
void WidgetsTest::settingsPanelFollowsTheShownRecorder() {
    // The steps depend on each other: later checks rely on which recorder the panel was last given
    // and on what was typed over it, so a new step put in between can change what those expect.
    vexor::SettingsPanel panel;
    auto* ip = panel.findChild<Ipv4Field*>(QStringLiteral("ipAddress"));
    auto* netmask = panel.findChild<Ipv4Field*>(QStringLiteral("netmask"));
    auto* dhcp = panel.findChild<QComboBox*>(QStringLiteral("dhcpCombo"));
    QVERIFY(ip != nullptr && netmask != nullptr && dhcp != nullptr);
    QSignalSpy applied(&panel, &vexor::SettingsPanel::ApplyRequested);
    // Before any recorder: DHCP chosen, the address fields greyed out.
    QVERIFY(panel.DhcpChosen());
    QVERIFY(!ip->isEnabled());

    vexor::DeviceView fixed;
    fixed.mac = "02:00:00:00:00:01";
    fixed.ipValue = vexor::Ipv4::FromHost(0x0A000005);
    fixed.netmaskValue = vexor::Ipv4::FromHost(0xFFFFFF00);
    fixed.gatewayValue = vexor::Ipv4::FromHost(0x0A000001);
    panel.ShowDevice(&fixed);
    QCOMPARE(ip->GetAddress(), quint32{0x0A000005});
    QCOMPARE(netmask->GetAddress(), quint32{0xFFFFFF00});
    QVERIFY(!panel.DhcpChosen());
    QVERIFY(ip->isEnabled());
    QCOMPARE(panel.ExplainInput(), std::string());
    QCOMPARE(panel.Values().ip, vexor::Ipv4::FromBytes({10, 0, 0, 5}));

    ip->SetAddress(0x0A0000FF);  // what the user typed: the subnet's broadcast address
    panel.ShowDevice(&fixed);
    QCOMPARE(ip->GetAddress(), quint32{0x0A0000FF});
    QVERIFY(QString::fromStdString(panel.ExplainInput()).startsWith(QStringLiteral("Invalid IP Address!")));
    // Nothing selected keeps what is shown; the same recorder selected again fills the panel.
    panel.ShowDevice(nullptr);
    QCOMPARE(ip->GetAddress(), quint32{0x0A0000FF});
    panel.ShowDevice(&fixed);
    QCOMPARE(ip->GetAddress(), quint32{0x0A000005});

    // A recorder's own DHCP byte sets the choice; the greyed-out fields are not checked.
    vexor::DeviceView byDhcp = fixed;
    byDhcp.mac = "02:00:00:00:00:02";
    byDhcp.dhcp = true;
    // The same address that was refused above with a static setting. With DHCP chosen it is not
    // checked, so ExplainInput returns an empty text.
    byDhcp.ipValue = vexor::Ipv4::FromHost(0x0A0000FF);
    panel.ShowDevice(&byDhcp);
    QVERIFY(panel.DhcpChosen());
    QVERIFY(panel.Values().dhcp);
    QVERIFY(!ip->isEnabled());
    QCOMPARE(panel.ExplainInput(), std::string());

    // Clear must also forget which recorder was shown. Otherwise the next ShowDevice with the same
    // one would count as no change and leave the fields blank.
    panel.Clear();
    QVERIFY(ip->IsBlank());
    panel.ShowDevice(&byDhcp);
    QCOMPARE(ip->GetAddress(), quint32{0x0A0000FF});

    // None of the filling, clearing and typing above may ask for a change to be sent; the one
    // signal has to come from the click.
    QCOMPARE(applied.count(), 0);
    panel.ClickApply();
    QCOMPARE(applied.count(), 1);
}

void WidgetsTest::statusLineNamesTheCardsNotSearched_data() {
    QTest::addColumn<int>("secondCard");  // the SkipReason of eth1, or -1 for searched
    QTest::addColumn<QString>("status");
    // The start that all rows share: the total, the number of cards that found something, and the
    // count of each in brackets. The rows differ in what, if anything, is added about eth1.
    const QString found = QStringLiteral("2 recorders through 1 interface (eth0 2)");
    QTest::newRow("second card down") << int(vexor::SkipReason::Down)
                                      << found + QStringLiteral(". Not searched: eth1 (10.0.1.5): down.");
    QTest::newRow("second card unplugged")
        << int(vexor::SkipReason::NoCarrier) << found + QStringLiteral(". Not searched: eth1 (10.0.1.5): no carrier.");
    // A link no search could use is no news after every search.
    QTest::newRow("point-to-point link") << int(vexor::SkipReason::PointToPoint) << found;
    // Searched and silent: the LAN behind it is named, not left out.
    QTest::newRow("second card searched, silent")
        << -1 << found + QStringLiteral(". No recorder through eth1 (10.0.1.5).");
}

// Recorders found through one card must not hide that another card, down or unplugged, was
// never searched: the list would look like the whole site.
void WidgetsTest::statusLineNamesTheCardsNotSearched() {
    QFETCH(int, secondCard);
    QFETCH(QString, status);
    std::vector<vexor::InterfaceReport> reports(3);
    // The loopback card is in the reports as skipped, yet no expected text names it: a card that
    // cannot lead to a recorder is no cause for a warning.
    reports[0].name = "lo";
    reports[0].address = "127.0.0.1";
    reports[0].reason = vexor::SkipReason::Loopback;
    reports[1].name = "eth0";
    reports[1].address = "10.0.0.5";
    reports[1].searched = true;
    reports[2].name = "eth1";
    reports[2].address = "10.0.1.5";
    reports[2].searched = secondCard < 0;
    // The reason is set only for a card that was not searched. With -1 the card counts as searched
    // and the reason keeps its default.
    if (secondCard >= 0) reports[2].reason = static_cast<vexor::SkipReason>(secondCard);
    std::vector<vexor::DeviceView> listed(2);
    listed[0].localAddress = "10.0.0.5";
    listed[1].localAddress = "10.0.0.5";
    QCOMPARE(vexor::SearchStatus::Found(listed, reports), status);
}

// Silence is explained by how the socket was bound: tied to the card, the user is sent to check
// the recorder and the firewall, while on the address only, another subnet is the likely reason.
// Answers of either kind rule out silence, so those rows expect no hint from the system.
void WidgetsTest::nothingFoundExplainsEachCard_data() {
    QTest::addColumn<quint64>("replies");
    QTest::addColumn<quint64>("ignored");
    QTest::addColumn<int>("listen");
    QTest::addColumn<QString>("line");  // what the message says of eth0
    QTest::addColumn<bool>("silent");
    QTest::newRow("silent, tied to the card")
        << quint64{0} << quint64{0} << int(vexor::ListenMode::Device)
        << QStringLiteral("eth0 (10.0.0.5): 5 probes sent, no reply. Check that the recorder is on this network "
                          "and powered, and that no firewall drops UDP from port 62976.")
        << true;
    QTest::newRow("silent, on the address only")
        << quint64{0} << quint64{0} << int(vexor::ListenMode::Address)
        << QStringLiteral("eth0 (10.0.0.5): 5 probes sent, no reply. The system refused to bind to the network "
                          "card, so recorders in another subnet cannot answer here.")
        << true;
    QTest::newRow("something else answers")
        << quint64{0} << quint64{2} << int(vexor::ListenMode::Device)
        << QStringLiteral("eth0 (10.0.0.5): 5 probes sent; 2 answers were not recorder replies: something else "
                          "answers on UDP port 62976.")
        << false;
    QTest::newRow("only other devices answer")
        << quint64{1} << quint64{0} << int(vexor::ListenMode::Device)
        << QStringLiteral("eth0 (10.0.0.5): 5 probes sent; only devices that are not VXR recorders answered.")
        << false;
}

// The explanation of an empty search, card by card. A card that heard nothing adds the system's
// own hint (Windows: its firewall) once; where the system has none, as on Linux, the message
// is exactly the card's line.
void WidgetsTest::nothingFoundExplainsEachCard() {
    QFETCH(quint64, replies);
    QFETCH(quint64, ignored);
    QFETCH(int, listen);
    QFETCH(QString, line);
    QFETCH(bool, silent);
    std::vector<vexor::InterfaceReport> reports(1);
    reports[0].name = "eth0";
    reports[0].address = "10.0.0.5";
    reports[0].searched = true;
    reports[0].listen = static_cast<vexor::ListenMode>(listen);
    reports[0].probesSent = 5;
    // A reply counted here while no recorder was found can come only from some other device, which
    // is what the last row's text says. Ignored packets are counted apart, as they were not valid
    // replies at all.
    reports[0].repliesV1 = replies;
    reports[0].ignored = ignored;
    QString expected = QStringLiteral("No recorder found.\n") + line;
    // The hint is asked of the same function that the program uses, so the expected text is right
    // on each platform without a list of them here. The port passed is the one that the data rows
    // name.
    const std::string hint = vexor::SilentCardHint(62976);
    if (silent && !hint.empty()) expected += u'\n' + QString::fromStdString(hint);
    QCOMPARE(vexor::SearchStatus::NothingFound(reports, 62976), expected);
}

void WidgetsTest::changeFlowStatesAndThePanel_data() {
    using State = vexor::ChangeFlow::State;
    // The event words are matched one by one in the test below, and a word it does not know does
    // nothing. Spell new ones alike in both places, or the row tests less than it seems to.
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<State>("state");
    QTest::addColumn<bool>("panelTakesInput");
    QTest::newRow("before Apply") << QStringList{} << State::Idle << true;
    QTest::newRow("Apply during an automatic search") << QStringList{"wait"} << State::WaitingForSearch << false;
    QTest::newRow("that search ended") << QStringList{"wait", "search ended"} << State::Idle << true;
    QTest::newRow("address check") << QStringList{"wait", "start"} << State::Checking << false;
    QTest::newRow("login") << QStringList{"start", "login"} << State::Login << false;
    QTest::newRow("settings sent") << QStringList{"start", "login", "settings"} << State::Sending << false;
    QTest::newRow("settle wait") << QStringList{"start", "login", "settings", "settling"} << State::Settling << false;
    QTest::newRow("verifying") << QStringList{"start", "settling", "verifying"} << State::Verifying << false;
    // A change that may have moved the recorder is not over when it ends. The panel stays locked
    // in Reporting until the list shows the recorder again, which is the next row; a change that
    // moved nothing goes straight to Idle.
    QTest::newRow("ended, may have moved") << QStringList{"start", "settling", "moved"} << State::Reporting << false;
    QTest::newRow("listed again") << QStringList{"start", "settling", "moved", "listed"} << State::Idle << true;
    QTest::newRow("ended, nothing changed") << QStringList{"start", "login", "kept"} << State::Idle << true;
    // A phase reported late, after End, must be ignored. If it were taken, the flow would leave
    // Idle with nothing left to end it, and the panel would stay locked.
    QTest::newRow("no phase after the end") << QStringList{"start", "kept", "settling"} << State::Idle << true;
    QTest::newRow("no wait during a change") << QStringList{"start", "wait"} << State::Checking << false;
}

// The single change's states, reached by its transitions, and the one rule that says whether the
// settings panel takes input in each: a real panel, locked by it.
void WidgetsTest::changeFlowStatesAndThePanel() {
    using State = vexor::ChangeFlow::State;
    QFETCH(QStringList, events);
    QFETCH(State, state);
    QFETCH(bool, panelTakesInput);
    vexor::ChangeFlow flow;
    QSignalSpy moves(&flow, &vexor::ChangeFlow::StateChanged);
    vexor::ChangeOutcome outcome;
    outcome.result = vexor::ChangeResult::Verified;
    QString listed;
    for (const QString& event : events) {
        if (event == QStringLiteral("wait")) flow.WaitForSearch();
        // TakeWaitForSearch says whether an Apply was waiting for the search, and ends the wait.
        // The row therefore expects Idle, from which the change itself can start.
        if (event == QStringLiteral("search ended")) QVERIFY(flow.TakeWaitForSearch());
        if (event == QStringLiteral("start")) flow.Start(QStringLiteral("02:4e:7a:00:00:01"), QStringLiteral("192.168.1.41"));
        if (event == QStringLiteral("login")) flow.Reach(vexor::ChangePhase::Login);
        if (event == QStringLiteral("settings")) flow.Reach(vexor::ChangePhase::Settings);
        if (event == QStringLiteral("settling")) flow.Reach(vexor::ChangePhase::Settling);
        if (event == QStringLiteral("verifying")) flow.Reach(vexor::ChangePhase::Verifying);
        if (event == QStringLiteral("moved")) flow.End(outcome, true);
        if (event == QStringLiteral("kept")) flow.End(outcome, false);
        if (event == QStringLiteral("listed")) listed = flow.TakeListed();
    }
    QCOMPARE(flow.Current(), state);
    QCOMPARE(vexor::ChangeFlow::PanelTakesInput(state), panelTakesInput);
    // The signal must carry the state that was reached, so that a listener need not ask the flow
    // again. The check is left out when nothing moved, as in the row without events.
    if (!moves.isEmpty()) QCOMPARE(moves.last().first().value<State>(), state);
    // The recorder is selected again, and its outcome said, once the list shows it.
    if (events.contains(QStringLiteral("listed"))) {
        QCOMPARE(listed, QStringLiteral("02:4e:7a:00:00:01"));
        // The outcome can be taken once: the second call below has to come back empty, or the same
        // result would be reported twice.
        const std::optional<vexor::ChangeOutcome> said = flow.TakeOutcome();
        QVERIFY(said.has_value());
        QCOMPARE(said->result, vexor::ChangeResult::Verified);
        QVERIFY(!flow.TakeOutcome().has_value());
    }

    vexor::SettingsPanel panel;
    // The lock follows from the rule and not from the expected column, so the rule, the panel and
    // the data row all have to agree.
    panel.SetLocked(!vexor::ChangeFlow::PanelTakesInput(flow.Current()));
    for (const char* name : {"applyButton", "dhcpCombo"}) {
        QVERIFY2(panel.findChild<QWidget*>(QString::fromLatin1(name))->isEnabled() == panelTakesInput, name);
    }
}

void WidgetsTest::searchFlowStatesAndWhatTheWindowShows_data() {
    using State = vexor::SearchFlow::State;
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<State>("state");
    QTest::addColumn<bool>("waitCursor");
    QTest::addColumn<bool>("liveCount");
    QTest::addColumn<bool>("applyWaits");
    QTest::newRow("before the first search") << QStringList{} << State::Idle << false << false << false;
    QTest::newRow("Refresh") << QStringList{"search"} << State::Searching << true << true << false;
    QTest::newRow("search ended") << QStringList{"search", "end"} << State::Idle << false << false << false;
    QTest::newRow("automatic refresh turned on") << QStringList{"auto on"} << State::Scheduled << false << false << false;
    // A search that the program starts by itself shows neither the wait cursor nor a live count,
    // so as not to disturb the user. It does make Apply wait, which the user's own search does
    // not.
    QTest::newRow("its time came") << QStringList{"auto on", "due"} << State::Refreshing << false << false << true;
    // Pressing Refresh during an automatic search does not start a second one. The running search
    // becomes the user's, and the window shows it as such.
    QTest::newRow("Refresh during it") << QStringList{"auto on", "due", "promote"} << State::Searching << true << true
                                       << false;
    QTest::newRow("it ended, the next is due")
        << QStringList{"auto on", "due", "end"} << State::Scheduled << false << false << false;
    QTest::newRow("turned off") << QStringList{"auto on", "auto off"} << State::Idle << false << false << false;
    QTest::newRow("a dialog runs its own searches")
        << QStringList{"auto on", "pause"} << State::Idle << false << false << false;
    QTest::newRow("the dialog ended") << QStringList{"auto on", "pause", "resume"} << State::Scheduled << false << false
                                      << false;
    // "busy" comes after "auto on", so the timer is already running when the window becomes busy.
    // The flow has to ask at the moment the timer fires, not when it is set.
    QTest::newRow("busy when its time came")
        << QStringList{"auto on", "busy", "timer"} << State::Scheduled << false << false << false;
    QTest::newRow("no promotion of the user's search")
        << QStringList{"search", "promote"} << State::Searching << true << true << false;
    // A search started on top of a running one is refused: the user's search goes on, and the
    // state does not drop to Refreshing.
    QTest::newRow("no second search over one") << QStringList{"search", "auto on", "background"} << State::Searching
                                               << true << true << false;
}

// The searches' states, reached by their transitions (the automatic refresh by its real timer),
// and the one rule for what the window shows in each.
void WidgetsTest::searchFlowStatesAndWhatTheWindowShows() {
    using State = vexor::SearchFlow::State;
    QFETCH(QStringList, events);
    QFETCH(State, state);
    QFETCH(bool, waitCursor);
    QFETCH(bool, liveCount);
    QFETCH(bool, applyWaits);
    bool busy = false;
    // An interval of 1 ms lets the real timer fire within the test. The callback captures busy by
    // reference, so the "busy" event below changes its answer while the flow is running.
    vexor::SearchFlow flow(std::chrono::milliseconds(1), [&busy] { return !busy; });
    QSignalSpy moves(&flow, &vexor::SearchFlow::StateChanged);
    QSignalSpy due(&flow, &vexor::SearchFlow::BackgroundSearchDue);
    const QString mac = QStringLiteral("02:4e:7a:00:00:01");
    vexor::SearchFlow::Ended ended;
    for (const QString& event : events) {
        if (event == QStringLiteral("search")) flow.Begin(false, mac, QStringLiteral("Lobby NVR"), QStringLiteral("line"));
        if (event == QStringLiteral("background")) flow.Begin(true, QString(), QString(), QString());
        if (event == QStringLiteral("promote")) flow.Promote();
        if (event == QStringLiteral("end")) ended = flow.End();
        if (event == QStringLiteral("auto on")) flow.SetAutoRefresh(true, true);
        if (event == QStringLiteral("auto off")) flow.SetAutoRefresh(false, true);
        if (event == QStringLiteral("pause")) flow.Pause();
        if (event == QStringLiteral("resume")) flow.Resume();
        if (event == QStringLiteral("busy")) busy = true;
        if (event == QStringLiteral("timer")) {
            // The real timer fires, again and again: while the window is busy it only waits.
            QTest::qWait(20);
            QCOMPARE(due.size(), 0);
        }
        if (event == QStringLiteral("due")) {
            // The flow only announces that a search is due; starting it is up to the owner, which
            // the Begin below plays. QTRY_COMPARE runs the event loop until the signal has come.
            QTRY_COMPARE(due.size(), 1);
            flow.Begin(true, mac, QStringLiteral("Lobby NVR"), QString());
        }
    }
    QCOMPARE(flow.Current(), state);
    if (!moves.isEmpty()) QCOMPARE(moves.last().first().value<State>(), state);
    const vexor::SearchFlow::Shown shown = vexor::SearchFlow::ShownIn(state);
    QCOMPARE(shown.waitCursor, waitCursor);
    QCOMPARE(shown.liveCount, liveCount);
    // Worked out from the state and not given as a column: the selection is put back only at the
    // end of a search that the user asked for.
    QCOMPARE(shown.selectsAtEnd, state == State::Searching);
    QCOMPARE(shown.applyWaits, applyWaits);
    // What the search carried to its end: the recorder selected when it started, and whose it
    // was.
    if (events.contains(QStringLiteral("end"))) {
        QCOMPARE(ended.watchedMac, mac);
        QCOMPARE(ended.watchedName, QStringLiteral("Lobby NVR"));
        QCOMPARE(ended.background, events.contains(QStringLiteral("due")));
        // The message and the selection from before the search come back only for the user's own
        // search. An automatic one was begun with an empty message, and its macBeforeSearch is
        // empty even though a recorder was being watched, so its end has nothing to restore.
        QCOMPARE(ended.messageBefore, events.contains(QStringLiteral("due")) ? QString() : QStringLiteral("line"));
        QCOMPARE(ended.macBeforeSearch, events.contains(QStringLiteral("due")) ? QString() : mac);
    }
}

void WidgetsTest::siteRecordStatesAndItsControls_data() {
    using State = vexor::SiteRecordFlow::State;
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<State>("state");
    QTest::addColumn<bool>("recordButtons");
    QTest::addColumn<bool>("panelShown");
    QTest::newRow("before the first search") << QStringList{} << State::NoSearch << false << false;
    QTest::newRow("search ended complete") << QStringList{"complete"} << State::Recorded << true << false;
    // A search that was cut short gives no record, and the earlier complete one does not stand in
    // for it: both buttons go off instead of saving an outdated list.
    QTest::newRow("search cut short") << QStringList{"complete", "cut short"} << State::NoSearch << false << false;
    QTest::newRow("list filled anew") << QStringList{"complete", "emptied"} << State::NoSearch << false << false;
    QTest::newRow("compared") << QStringList{"complete", "compare"} << State::Compared << true << true;
    // A comparison outlives the list it was made for. The panel and the column stay while the list
    // is filled anew, only the buttons go off, and the next complete search leads back to Compared
    // without a new choice of file.
    QTest::newRow("compared, list filled anew")
        << QStringList{"complete", "compare", "emptied"} << State::ComparedNoSearch << false << true;
    QTest::newRow("compared, searched again")
        << QStringList{"complete", "compare", "emptied", "complete"} << State::Compared << true << true;
    QTest::newRow("comparison cleared") << QStringList{"complete", "compare", "clear"} << State::Recorded << true << false;
    // The state stays Recorded, because the calls made after closing began are ignored, but the
    // buttons are off. So the buttons follow the closing as well as the state.
    QTest::newRow("window closing") << QStringList{"complete", "closing"} << State::Recorded << false << false;
}

// The site record's states, reached by its transitions, and what its real buttons and panel do
// in each.
void WidgetsTest::siteRecordStatesAndItsControls() {
    using State = vexor::SiteRecordFlow::State;
    QFETCH(QStringList, events);
    QFETCH(State, state);
    QFETCH(bool, recordButtons);
    QFETCH(bool, panelShown);
    // The window and the close protocol are declared before the flow, so the flow is destroyed
    // first, while the widgets and the protocol it was given still exist.
    QWidget window;
    auto* devices = new vexor::DeviceTableModel(&window);
    auto* list = new vexor::DeviceListView(&window);
    list->setModel(devices);
    vexor::CloseProtocol close;
    // The callback stands where a dialog would be run and returns 0, the value of
    // QDialog::Rejected, without showing anything. The test can then never block on a dialog.
    vexor::SiteRecordFlow flow(&window, devices, list, close, [](QDialog&) { return 0; }, "2026-01-01T00:00:00Z");
    QSignalSpy moves(&flow, &vexor::SiteRecordFlow::StateChanged);
    vexor::SiteSnapshot search;
    search.takenAt = "2026-01-01T00:00:00Z";
    vexor::SnapshotRecorder recorder;
    recorder.mac = "02:4e:7a:00:00:01";
    recorder.ip = "192.168.1.41";
    recorder.listed = true;
    // The same snapshot serves as the search and as the saved record, so the comparison finds no
    // difference. Only the states and the controls matter here.
    search.recorders.push_back(recorder);
    for (const QString& event : events) {
        if (event == QStringLiteral("complete")) flow.SearchEnded(search);
        if (event == QStringLiteral("cut short")) flow.SearchEnded(std::nullopt);
        if (event == QStringLiteral("emptied")) flow.ListEmptied();
        if (event == QStringLiteral("compare")) flow.Compare(search, QStringLiteral("site.json"));
        if (event == QStringLiteral("clear")) flow.OnClear();
        if (event == QStringLiteral("closing")) {
            close.MarkClosing();
            flow.ListEmptied();
            flow.SearchEnded(search);
        }
    }
    QCOMPARE(flow.Current(), state);
    QCOMPARE(vexor::SiteRecordFlow::PanelShown(state), panelShown);
    if (!moves.isEmpty()) QCOMPARE(moves.last().first().value<State>(), state);
    QCOMPARE(flow.SaveButton()->isEnabled(), recordButtons);
    QCOMPARE(flow.CompareButton()->isEnabled(), recordButtons);
    // isHidden() and not isVisible(): the window is never shown, so isVisible() would be false in
    // every state, while isHidden() tells whether the panel itself was hidden.
    QCOMPARE(!flow.ComparisonPanel()->isHidden(), panelShown);
    QCOMPARE(!list->isColumnHidden(vexor::DeviceTableModel::Comparison), panelShown);
}

void WidgetsTest::deviceListStatesAndThePanel_data() {
    using State = vexor::DeviceListFlow::State;
    const QString lobby = QStringLiteral("02:4e:7a:00:00:01");
    const QString hall = QStringLiteral("02:4e:7a:00:00:02");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<State>("state");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("message");
    QTest::newRow("nothing selected") << QStringList{} << State::NoneSelected << QString() << QString();
    QTest::newRow("one selected") << QStringList{"select lobby"} << State::OneSelected << lobby << QString();
    QTest::newRow("two selected, the one clicked last shown")
        << QStringList{"select lobby", "add hall"} << State::SeveralSelected << hall << QString();
    QTest::newRow("the filter hides it") << QStringList{"select lobby", "filter Hall"} << State::HiddenByFilter
                                         << QString() << QStringLiteral("The filter hides Lobby NVR.");
    // Clearing the filter brings the row back but not the selection, and the message goes. The
    // user has to select the recorder again.
    QTest::newRow("the filter shows it again")
        << QStringList{"select lobby", "filter Hall", "filter off"} << State::NoneSelected << QString() << QString();
    QTest::newRow("another selected meanwhile") << QStringList{"select lobby", "filter Hall", "select hall"}
                                                << State::OneSelected << hall << QString();
    QTest::newRow("deselected") << QStringList{"select lobby", "deselect"} << State::NoneSelected << QString()
                                << QString();
    QTest::newRow("list emptied") << QStringList{"select lobby", "emptied"} << State::NoneSelected << QString()
                                  << QString();
    QTest::newRow("selected again after the search")
        << QStringList{"select hall", "emptied", "listed", "search ended"} << State::OneSelected << hall << QString();
    // The message needs the recorder's name at a time when the list no longer has it, so the name
    // is noted before the list is emptied.
    QTest::newRow("the search lists it no more")
        << QStringList{"select hall", "emptied", "search ended"} << State::NoneSelected << QString()
        << QStringLiteral("Hall NVR no longer answers");
}

// The list's states, reached through a real list view, filter field and models, and the one rule
// for what follows the selection: the panel shows the selected recorder's values, Apply refuses
// several, and the message line says when the filter hides the selection.
void WidgetsTest::deviceListStatesAndThePanel() {
    using State = vexor::DeviceListFlow::State;
    QFETCH(QStringList, events);
    QFETCH(State, state);
    QFETCH(QString, selected);
    QFETCH(QString, message);
    QWidget window;
    auto* devices = new vexor::DeviceTableModel(&window);
    auto* shown = new vexor::DeviceFilterModel(&window);
    shown->setSourceModel(devices);
    auto* list = new vexor::DeviceListView(&window);
    list->setModel(shown);
    auto* filter = new QLineEdit(&window);
    auto* status = new QLabel(&window);
    auto* panel = new vexor::SettingsPanel(&window);
    auto* line = new vexor::MessageLine(&window);
    // Built last, after the models and the widgets it connects, and destroyed before the window
    // that owns them.
    vexor::DeviceListFlow flow(devices, shown, list, filter, status, panel, line);
    QSignalSpy moves(&flow, &vexor::DeviceListFlow::StateChanged);
    std::vector<vexor::DeviceView> rows(2);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].name = i == 0 ? "Lobby NVR" : "Hall NVR";
        rows[i].mac = "02:4e:7a:00:00:0" + std::to_string(i + 1);
        rows[i].ip = "192.168.1." + std::to_string(41 + i);
        rows[i].ipValue = vexor::Ipv4::FromHost(0xC0A80129 + static_cast<quint32>(i));
        rows[i].isRecorder = true;
    }
    devices->OnReplies(rows);
    // The row is one of the device table, while the view shows the filter model, where the same
    // recorder can stand at another row or be absent. Hence the mapping; an index of the table
    // itself would not belong to the view's model.
    const auto select = [&](int row, QItemSelectionModel::SelectionFlags how) {
        const QModelIndex index = shown->mapFromSource(devices->index(row, 0));
        list->selectionModel()->setCurrentIndex(index, how | QItemSelectionModel::Rows);
    };
    vexor::SearchFlow::Ended ended;
    for (const QString& event : events) {
        if (event == QStringLiteral("select lobby")) select(0, QItemSelectionModel::ClearAndSelect);
        if (event == QStringLiteral("select hall")) select(1, QItemSelectionModel::ClearAndSelect);
        if (event == QStringLiteral("add hall")) select(1, QItemSelectionModel::Select);
        if (event == QStringLiteral("filter Hall")) filter->setText(QStringLiteral("Hall"));
        if (event == QStringLiteral("filter off")) filter->clear();
        if (event == QStringLiteral("deselect")) list->selectionModel()->clearSelection();
        if (event == QStringLiteral("emptied")) {
            // The order counts: the selected MAC and its name must be read while the list still
            // has them. ListEmptied below clears the selection, and after it there would be
            // nothing to hand to SearchEnded.
            ended.watchedMac = flow.SelectedMac();
            ended.watchedName = devices->NameOf(ended.watchedMac);
            ended.macBeforeSearch = ended.watchedMac;
            flow.ListEmptied();
        }
        if (event == QStringLiteral("listed")) devices->OnReplies(rows);
        // The selection returns only if "listed" came first and put the recorder back in the
        // table. Without it the flow reports the recorder by the name kept in ended.
        if (event == QStringLiteral("search ended")) flow.SearchEnded(ended, QString(), true);
    }
    QCOMPARE(flow.Current(), state);
    if (!moves.isEmpty()) QCOMPARE(moves.last().first().value<State>(), state);
    QCOMPARE(flow.SelectedMac(), selected);
    QCOMPARE(line->text(), message);
    const vexor::DeviceListFlow::Shown rule = vexor::DeviceListFlow::ShownIn(state);
    // Apply is refused only when several are selected, though the panel then still shows the one
    // clicked last. A change goes to one recorder, and with two selected it would not be clear
    // which.
    QCOMPARE(rule.applyRefused, state == State::SeveralSelected);
    QCOMPARE(rule.panelShowsRecorder, !selected.isEmpty());
    // The panel's fields hold the values of the recorder it shows; the filter and a search that
    // no longer lists it empty them.
    const auto* ip = panel->findChild<Ipv4Field*>(QStringLiteral("ipAddress"));
    if (rule.panelShowsRecorder) {
        QCOMPARE(ip->GetAddress(), devices->Row(devices->RowOfMac(selected)).ipValue.Host());
    } else if (!message.isEmpty()) {
        QCOMPARE(ip->GetAddress(), quint32{0});
    }
}

// Supplies main() with a QApplication, which widgets need. The .moc include after it is required
// because the class with Q_OBJECT is defined in this source and not in a header.
QTEST_MAIN(WidgetsTest)
#include "widgets_test.moc"
