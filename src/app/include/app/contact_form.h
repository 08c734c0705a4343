#pragma once

#include "app/contact_details.h"
#include "app/framed_dialog.h"

#include <array>
#include <functional>

class QLabel;
class QPushButton;

namespace nx::app {

// The contact dialog: the maker's logo, address and telephone, and its web site, mail
// address and network pages as links that hand their address to the desktop (a click,
// or Enter once Tab has reached them). It is not translated: when shown it picks its logo
// and the Polish or the international texts by the language number.
class TFormKontakt final : public FramedDialog {
    Q_OBJECT
public:
    // languageNumber: the current language number (the main window's GetActLangNbr),
    // asked at every opening and at every click.
    explicit TFormKontakt(std::function<int()> languageNumber, QWidget* parent = nullptr);

    // The links' handlers (public so that tests reach them by their names).
    void Label3intClick();
    void Label4Click();
    void Image4Click();
    void Image5Click();
    void Image8Click();
    void Image1Click();

    QPushButton* okButton() const { return BitBtn1; }

protected:
    void showEvent(QShowEvent* event) override;
    // Nothing to translate: the texts follow the language number when shown.
    void retranslateUi() override {}

private:
    void FormShow();
    void open(ContactLink link);

    std::function<int()> languageNumber_;
    std::array<QLabel*, 6> logos_{};  // imgEN, imgPL, imgDE, imgFR, imgES, imgRU
    QLabel* LabelPL;
    QLabel* LabelINT;
    QLabel* LabelPLtel;
    QLabel* LabelINTtel;
    QLabel* Label3pl;
    QLabel* Label3int;
    QLabel* Label4;
    QPushButton* BitBtn1;
};

}  // namespace nx::app
