// The window's size and columns, kept from one run to the next, and the room its contents get
// on the screen.

#include "window/main_window.h"

#include "widgets/device_list_view.h"
#include "widgets/screen_room.h"

#include <QCheckBox>
#include <QLayout>
#include <QScrollArea>
#include <QSettings>

#include <algorithm>

namespace vexor {

namespace {

constexpr char kSettingsGroup[] = "Window";

// A value of the window's own group is written only when it changed, so that merely opening
// and closing the window leaves the settings file as it was.
void Store(QSettings& settings, const char* key, const QVariant& value) {
    const QString name = QString::fromLatin1(key);
    if (settings.value(name) != value) {
        settings.setValue(name, value);
    }
}

}  // namespace

void MainWindow::RestoreWindowSettings() {
    // The limits are settled before the window exists: a size limit changed on a shown window
    // goes to the window system again, which not every platform supports. Texts that outgrow
    // their line later wrap instead.
    ensurePolished();
    // The contents' own minimum, where the screen has room for it; on a smaller screen the
    // window scrolls.
    QSize least = m_contents->minimumSizeHint();
    if (const QSize room = RoomOnScreen(); !room.isEmpty()) least = least.boundedTo(room);
    setMinimumSize(least);

    QSettings settings;
    settings.beginGroup(QString::fromLatin1(kSettingsGroup));
    m_deviceList->RestoreColumns(settings.value(QStringLiteral("columns")).toByteArray());
    // Set before the window is shown, so that the first search alone starts the timer.
    m_autoRefresh->setChecked(settings.value(QStringLiteral("autoRefresh"), false).toBool());
    if (!restoreGeometry(settings.value(QStringLiteral("geometry")).toByteArray())) {
        FitDefaultSize();
    }
}

void MainWindow::SaveWindowSettings() const {
    // Only the window's own group is written; the default login beside it is only ever read.
    QSettings settings;
    settings.beginGroup(QString::fromLatin1(kSettingsGroup));
    Store(settings, "geometry", saveGeometry());
    Store(settings, "columns", m_deviceList->SaveColumns());
    // Written once it was ever turned on, so that a file without it keeps meaning "off".
    if (m_autoRefresh->isChecked() || settings.contains(QStringLiteral("autoRefresh"))) {
        Store(settings, "autoRefresh", m_autoRefresh->isChecked());
    }
}

// The size the layout asks for, within the screen together with the frame and title bar that
// the window system adds, so that the title bar can be reached on a small or scaled screen.
void MainWindow::FitDefaultSize() {
    QSize size = m_contents->sizeHint().expandedTo(minimumSize());
    if (const QSize room = RoomOnScreen(); !room.isEmpty()) size = size.boundedTo(room).expandedTo(minimumSize());
    resize(size);
}

QSize MainWindow::RoomOnScreen() const {
    return vexor::RoomOnScreen(*this);
}

void MainWindow::MakeRoomForContents() {
    m_contents->layout()->activate();
    // Texts that wrap need more height the narrower they are: what the scroll area gives the
    // contents at the window's width, without a scroll bar.
    int needed = m_contents->layout()->totalMinimumSize().height();
    if (m_contents->hasHeightForWidth()) {
        needed = std::max(needed, m_contents->heightForWidth(m_scroll->width()));
    }
    if (needed <= height() || isMaximized() || isFullScreen()) {
        return;
    }
    int room = needed;
    if (const QSize screenRoom = RoomOnScreen(); !screenRoom.isEmpty()) {
        room = std::min(needed, screenRoom.height());
    }
    if (room > height()) {
        resize(width(), room);
    }
}

}  // namespace vexor
