#pragma once
// TForm1 (Unit1): the main window.
// The main window: the target folder and results file with their histories, the build
// options, and the buttons of the build, the shortcuts and the other windows.
#include "settings/SettingsStore.h"
#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;

namespace ornivo
{

struct TAppContext;

// The platform's folder browser with a title, opening in startFolder; empty when cancelled.
QString BrowseForFolder(const QString& title, const QString& startFolder);

class TForm1 : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kClientWidth = 543; // at 96 dpi
    static constexpr int kClientHeight = 438;

    explicit TForm1(TAppContext& context, QWidget* parent = nullptr);
    ~TForm1() override;

    // Handlers, public so tests can drive them like clicks.
    void Timer1Timer();
    void BitBtn1Click();
    void BitBtn2Click();
    void ComboBox3Select();
    void CheckBox7Click();
    void CheckBox13Click();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void SpeedButton5Click();
    void SpeedButton6Click();
    void SpeedButton7Click();
    void SpeedButton8Click();
    void Button1Click();
    void Button2Click();
    bool FormClose(); // WriteSettings; false (and reported) when it failed

    void SetTargetFolder(const QString& folder);
    void ApplyNamingMessage(const QString& message);
    TStoredSettings StoredSettings() const;
    void ApplyStoredOptions(const TBuildOptions& o);
    TAppContext& Context() { return m_ctx; }

    // Controls keep their designer names.
    QLabel* Label1 = nullptr; // "The target directory: "
    QLabel* Label2 = nullptr; // "The file to save results: "
    QComboBox* ComboBox3 = nullptr;
    QComboBox* ComboBox4 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QCheckBox* CheckBox8 = nullptr;
    QCheckBox* CheckBox14 = nullptr;
    QToolButton* SpeedButton7 = nullptr;
    QToolButton* SpeedButton6 = nullptr;
    QToolButton* SpeedButton8 = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    QToolButton* SpeedButton4 = nullptr;
    QCheckBox* CheckBox13 = nullptr;
    QCheckBox* CheckBox9 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label3 = nullptr; // "File types: "
    QCheckBox* CheckBox2 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* CheckBox3 = nullptr;
    QCheckBox* CheckBox5 = nullptr;
    QLabel* Label4 = nullptr; // "Other types: "
    QLineEdit* Edit3 = nullptr;
    QLabel* Label5 = nullptr; // the note beside Edit3
    QLabel* Label6 = nullptr; // "File name: "
    QLineEdit* Edit4 = nullptr;
    QCheckBox* CheckBox11 = nullptr;
    QCheckBox* CheckBox18 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QLabel* Label7 = nullptr; // "File info: "
    QCheckBox* CheckBox4 = nullptr;
    QCheckBox* CheckBox7 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QLabel* Label8 = nullptr; // "Folder mark: "
    QComboBox* ComboBox2 = nullptr;
    QLabel* Label9 = nullptr; // "More: "
    QCheckBox* CheckBox12 = nullptr;
    QCheckBox* CheckBox10 = nullptr;
    QCheckBox* CheckBox6 = nullptr;
    QCheckBox* CheckBox15 = nullptr;
    QCheckBox* CheckBox16 = nullptr;
    QCheckBox* CheckBox17 = nullptr;
    QLabel* Label10 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* Button2 = nullptr;      // Help
    QPushButton* Button1 = nullptr;      // About
    QToolButton* SpeedButton1 = nullptr; // Build
    QToolButton* SpeedButton5 = nullptr; // Options
    QToolButton* SpeedButton2 = nullptr; // Exit / Stop
    QTimer* Timer1 = nullptr;

Q_SIGNALS:
    void Closed(); // closing was allowed and the settings were written

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls(); // Unit1Layout.cpp
    void NameFields();    // Unit1Layout.cpp
    void WireControls();
    void HistoryKeyDown(QComboBox* box);
    bool Building() const;

    TAppContext& m_ctx;
    bool m_settingsWriteFailed = false; // WriteSettings failed and its error was shown
    // The start-up load holds the store while it lets messages run; a close asked for then
    // waits until the load is done (saving at once would find the store in use).
    bool m_loading = false;
    bool m_closeAfterLoad = false;
};

} // namespace ornivo
