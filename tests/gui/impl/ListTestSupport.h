#pragma once
// A window holding one list control, bound the way the pages bind theirs,
// and recording what the list reports to it.
#include <functional>
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "Application/mfc/core/impl/ListCtrlEx.h"
#include "Application/mfc/core/stand-in/DialogTemplate.h"
#include "Application/mfc/core/stand-in/Window.h"
#include "gui/mfc/WindowTestSupport.h"

// What the list sent, with what the cell held at that moment.
struct Notice {
    unsigned code = 0;
    unsigned low = 0;
    LPARAM lParam = 0;
    QString cellText;     // text of the watched cell when the notice came
    bool editorVisible = false;
};

struct Posted {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

class ListHost : public CWnd {
public:
    LRESULT OnCellEditorNotify(WPARAM wParam, LPARAM lParam) override
    {
        Notice n;
        n.code = HIWORD(wParam);
        n.low = LOWORD(wParam);
        n.lParam = lParam;
        if (watch) watch(n);
        notices.push_back(n);
        return onNotify ? onNotify(wParam, lParam) : 0;
    }
    LRESULT OnPostedMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        posted.push_back({message, wParam, lParam});
        return 0;
    }
    std::vector<Notice> Codes(unsigned code) const
    {
        std::vector<Notice> out;
        for (const Notice& n : notices) {
            if (n.code == code) out.push_back(n);
        }
        return out;
    }

    std::vector<Notice> notices;
    std::vector<Posted> posted;
    std::function<void(Notice&)> watch;
    std::function<LRESULT(WPARAM, LPARAM)> onNotify;
};

class ListFixture : public ::testing::Test {
protected:
    explicit ListFixture(unsigned features = 0) : list(features) {}

    void SetUp() override
    {
        InitWindowDispatcher();
        window = std::make_unique<QWidget>();
        window->resize(640, 420);
        ControlTemplate c;
        c.id = 1008;
        c.kind = QStringLiteral("list");
        c.units = QRect(4, 4, 400, 240);
        table = qobject_cast<QTableWidget*>(BuildControl(c, window.get()));
        other = new QLineEdit(window.get());  // somewhere for the focus to go
        other->setGeometry(10, 400, 100, 18);
        ASSERT_TRUE(host.SubclassWidget(window.get()));
        ASSERT_TRUE(list.SubclassDlgItem(1008, &host));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), kWindowWaitMs));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), kWindowWaitMs));
    }

    // Columns of the given widths, then rows (all columns first).
    void Build(std::vector<int> widths, int rows)
    {
        for (std::size_t c = 0; c < widths.size(); ++c) {
            list.InsertColumn(static_cast<int>(c), QStringLiteral("c%1").arg(c), LVCFMT_CENTER, widths[c]);
        }
        for (int r = 0; r < rows; ++r) ASSERT_EQ(list.InsertItem(-1, QStringLiteral("r%1").arg(r)), r);
    }

    static void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    QPoint CellCentre(int row, int column) const
    {
        const RECT r = const_cast<CListCtrlEx&>(list).GetCellRect(row, column);
        return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }

    // Destruction runs bottom-up: the list goes before its window.
    std::unique_ptr<QWidget> window;
    QTableWidget* table = nullptr;
    QLineEdit* other = nullptr;
    ListHost host;
    CListCtrlEx list;
};
