#pragma once
// Message boxes and file pickers in one place, so tests can answer them without blocking:
// queue the next answer(s) and the next call takes it instead of showing a window.
#include <QString>
#include <QStringList>
#include <deque>
#include <memory>

class QFileDialog;

class QWidget;

namespace ornivo
{

class MessageDialog
{
public:
    enum Answer
    {
        Yes,
        No,
        Cancel,
        Ok
    };
    enum Icon
    {
        Information,
        Question,
        Warning,
        Critical
    };

    // Task-modal box without an owner (MessageBoxW MB_TASKMODAL): question icon, Yes/No.
    static Answer question(const QString& text, const QString& caption, bool defaultYes = true);
    // Yes/No/Cancel question (the viewer's save question); Yes is the default.
    static Answer questionYesNoCancel(const QString& text, const QString& caption);
    // Information icon, OK (refusals of the long operations; also the "Information" dialogs).
    static void information(const QString& text,
                            const QString& caption = QStringLiteral("Information"));
    // The application's general error report: the error's text in a box.
    static void error(const QString& text);

    // Test hooks: answers consumed in order; each shown box is recorded in log() once a test
    // has called keepLog() (the application keeps none).
    struct Shown
    {
        Icon icon;
        QString text;
        QString caption;
        bool defaultYes;
    };
    static void setNextAnswer(Answer a);
    static void clearNextAnswers();
    static int pendingAnswers();
    static void keepLog();
    static std::deque<Shown>& log();

private:
    static void record(const Shown& shown);
};

class FileDialog
{
public:
    // Empty result means cancelled. filter uses Qt syntax ("Text file(*.txt);;All files(*)").
    static QString getSaveFileName(QWidget* parent, const QString& title, const QString& filter,
                                   const QString& defaultSuffix, const QString& startPath = {});
    static QString getOpenFileName(QWidget* parent, const QString& title, const QString& filter,
                                   const QString& startFolder = {});
    // BrowseForFolder's platform call: the folder browser with a title; empty when cancelled.
    static QString getExistingDirectory(QWidget* parent, const QString& title,
                                        const QString& startFolder = {});

    // The save dialog getSaveFileName shows, made apart so its filters can be checked. Each
    // caption is shown as written; a "(*.*)" entry matches every name, dotless ones included.
    static std::unique_ptr<QFileDialog> makeSaveDialog(QWidget* parent, const QString& title,
                                                       const QString& filter,
                                                       const QString& defaultSuffix,
                                                       const QString& startPath);

    static void setNextFileName(const QString& path); // "" answers with a cancel
    static void clearNextFileNames();
    // Where the last picker opened (also one answered through setNextFileName).
    static QString lastStartFolder();
};

} // namespace ornivo
