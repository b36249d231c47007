#pragma once
#include <QDialog>
#include <memory>

namespace Ui {
class TFormEthernetList;
}

namespace tessarin {

class ChannelManager;
struct NodeSettingsFields;

// An Ethernet node's address, port and protocol. Created hidden once; closing hides it.
class TFormEthernetList : public QDialog {
    Q_OBJECT
public:
    explicit TFormEthernetList(ChannelManager& manager, QWidget* parent = nullptr);
    ~TFormEthernetList() override;

    // The wizard's "Add New": empty fields, Modbus RTU.
    void openForNewNode();
    // The wizard's "Conf.": the node's device is made first when it has none yet.
    void openForNode(const QString& nodeText);

signals:
    // A node was confirmed, new or known: the wizard's node field shows it.
    void nodeConfirmed(const QString& nodeText);

public slots:
    void Button1Click();
    void Button2Click();

private:
    void showFields(const NodeSettingsFields& fields);

    std::unique_ptr<Ui::TFormEthernetList> ui_;
    ChannelManager& manager_;
};

}  // namespace tessarin
