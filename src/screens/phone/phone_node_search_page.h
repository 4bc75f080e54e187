#pragma once

#include "ui_kit/node_grid_model.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLineEdit;

namespace talv {

class ImageView;
class NodeController;
class PhoneNodeList;

// The phone's node search, opened above the main page from the proxy tab: a back icon and a
// search box (the field, its clear icon and "搜索"); the search lists the nodes of every region
// whose name holds the text, exactly as typed, with their latencies. A tap on a result closes the
// page and hands the node's name to the one who opened it, to select it.
class PhoneNodeSearchPage final : public QWidget
{
    Q_OBJECT
public:
    explicit PhoneNodeSearchPage(std::function<void(const QString &name)> onPick,
                                 QWidget *parent = nullptr);
    ~PhoneNodeSearchPage() override;

    [[nodiscard]] QLineEdit *field() const { return m_field; }
    [[nodiscard]] ImageView *backIcon() const { return m_back; }
    [[nodiscard]] ImageView *clearIcon() const { return m_clear; }
    [[nodiscard]] QWidget *searchButton() const { return m_searchButton; }
    [[nodiscard]] PhoneNodeList *nodeList() const { return m_list; }

    // Lists the nodes whose name holds the field's text; an empty text lists every node.
    void search();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Sizes; // design units
    void pick(int row);
    void close();
    void layOut();

    std::function<void(const QString &)> m_onPick;
    QPointer<NodeController> m_nodes;
    ImageView *m_back;
    QWidget *m_box;
    ImageView *m_icon;
    QLineEdit *m_field;
    ImageView *m_clear;
    QWidget *m_searchButton;
    PhoneNodeList *m_list;
    NodeGridModel::List m_results;
};

} // namespace talv
