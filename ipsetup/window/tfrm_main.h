#pragma once

#include "ipsetup/protocol/address_text.h"
#include "ipsetup/protocol/exchanges.h"
#include "ipsetup/protocol/udp_endpoint.h"

#include <QWidget>

#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ipsetup {

class UserPrompts;

// The utility's one window. Creating it searches the network at once, so the
// endpoint settings must be final before construction.
class TfrmMain : public QWidget {
  public:
    TfrmMain(const EndpointSettings& endpoint, UserPrompts& prompts, QWidget* parent = nullptr);

    const std::string& SelectedMac() const { return m_selectedMac; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildControls();
    void FormCreate();
    void ComboBox1Change(int index);
    void Button1Click();
    void Button2Click();
    void Button3Click();

    void AddServer(const QString& mac);
    ServerAddresses Fields() const;
    void SetFields(const ServerAddresses& fields);
    void ReportError(const std::string& error);
    // Stops the flow with the right box when a check did not pass.
    bool Refused(const AddressCheck& check);

    // While an exchange waits the window keeps running, so a close asked for
    // then waits until the exchange is over.
    class ExchangeScope;
    int m_exchangeDepth = 0;
    bool m_closePending = false;

    UdpEndpoint m_endpoint;
    ExchangeHooks m_hooks;
    UserPrompts& m_prompts;
    std::string m_selectedMac;

    QLabel* m_label1 = nullptr;
    QComboBox* m_comboBox1 = nullptr;
    QLabel* m_label2 = nullptr;
    QLineEdit* m_edit1 = nullptr;
    QLabel* m_label3 = nullptr;
    QLineEdit* m_edit2 = nullptr;
    QLabel* m_label4 = nullptr;
    QLineEdit* m_edit3 = nullptr;
    QPushButton* m_button1 = nullptr;
    QPushButton* m_button2 = nullptr;
    QPushButton* m_button3 = nullptr;
    QLabel* m_panel1 = nullptr;
};

} // namespace ipsetup
