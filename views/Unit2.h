#pragma once
// TForm2 (Unit2): the About window.
// The About window: product name and version, contact address and the web address,
// which opens the product's page when clicked.
#include <QDialog>

class QLabel;
class QPushButton;

namespace ornivo
{

class TForm2 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);

    void Label4Click();  // opens the product's web page
    void Button1Click(); // closes the window

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label4 = nullptr;
    QPushButton* Button1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace ornivo
