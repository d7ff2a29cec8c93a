#pragma once
// TForm5 (Unit5): the Settings window.
// The Settings window: edits TAppSettings live, stores them on Ok and writes or removes the
// file managers' folder entry "Build File List...".
#include "platform/Volumes.h"
#include "settings/AppSettings.h"
#include "settings/SettingsStore.h"
#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;

namespace ornivo
{

class DesignScale;

class TForm5 : public QDialog
{
    Q_OBJECT
public:
    TForm5(TAppSettings& settings, TSettingsStore& store, QWidget* parent = nullptr);

    // Controls and Edit1 from the TAppSettings values (ReadSettings calls it after loading).
    void SyncFromSettings();
    // Modal (exec) when no long operation runs; modeless while building.
    void ShowSettings(bool building);

    std::function<QString()> TargetFolderText;           // the main window's ComboBox3 text
    std::function<void(const QString&)> SetTargetFolder; // the main window's SetTargetFolder
    QString InstallFolder; // set after ReadInstallFolder; ends with "/"
    // The CD/DVD test of the folder button: the system's answers unless the application passes
    // its shared one or a test a fake. Must outlive the window.
    const platform::VolumeQuery* Volumes = &m_systemVolumes;
    QPointer<QWidget> CentreOver; // the main window

    // Handlers (public so the main window and tests can drive them like clicks).
    void FormShow();
    void Button1Click(); // Ok
    void Button2Click(); // Cancel
    void BitBtn1Click(); // folder button
    void CheckBox3Click() {}

    // Controls keep their designer names.
    QTabWidget* PageControl1 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QCheckBox* CheckBox3 = nullptr;
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QRadioButton* RadioButton3 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QToolButton* BitBtn1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void BuildControls(const DesignScale& px);
    void WireControls();
    void SetSavePathMode(int mode);

    TAppSettings& m_settings;
    TSettingsStore& m_store;
    platform::VolumeQuery m_systemVolumes;
    bool m_skinAtShow = false;
    bool m_shownOnce = false;
};

} // namespace ornivo
