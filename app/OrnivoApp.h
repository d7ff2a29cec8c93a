#pragma once
// Start-up: the lasting state first (ResultLines with the Build run), then the five windows
// in their fixed order. The main window's timer loads the settings once the loop runs.
#include "app/AppContext.h"
#include <QStringList>
#include <memory>

namespace ornivo
{

class TForm1;

class TOrnivoApp
{
public:
    // arguments: the command line without the program name.
    explicit TOrnivoApp(const QStringList& arguments,
                        const QString& storePath = TSettingsStore::DefaultPath());
    ~TOrnivoApp();

    TAppContext& Context() { return m_ctx; }
    TForm1& Form1() { return *m_form1; }

private:
    TAppContext m_ctx; // before any window
    std::unique_ptr<TForm1> m_form1;
    std::unique_ptr<QWidget> m_form2, m_form3, m_form4, m_form5;
};

} // namespace ornivo
