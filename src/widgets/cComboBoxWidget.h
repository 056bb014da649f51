#pragma once
// The library's drop-down list: a QComboBox that tells its switch driver
// when the user opens and closes the list (UserControl), and that the
// external controller manager can attach to an external controller.
//
// GUI thread. The entry count is mirrored into an atomic on every change
// of the model, so that the switch driver can read it on the syscall
// thread without touching the QComboBox.

#include <QComboBox>
#include <QList>

#include <atomic>

class QAbstractItemModel;

class cComboBoxWidget : public QComboBox
{
    Q_OBJECT
public:
    explicit cComboBoxWidget(QWidget* Parent = nullptr);

    void showPopup() override;
    void hidePopup() override;

    // Hides QComboBox::setModel so that the mirrored count follows the new
    // model.
    void setModel(QAbstractItemModel* Model);

    // The entry count as last seen on the GUI thread; any thread.
    int GetEntryCount() const { return mEntryCount.load(); }
    bool IsControlConnected() const { return mControlConnected; }

    bool mControlConnected = false;

signals:
    void UserControl(bool Value);

public slots:
    void ConnectedToExternalControl();
    void DisconnectedFromExternalControl();

private slots:
    void UpdateEntryCount();

private:
    void WatchModel();

    std::atomic<int> mEntryCount{0};
    QList<QMetaObject::Connection> mModelConnections;
};
