// A test fixture with both windows built and the main window open, over a bare AppContext.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_context.h"
#include "platform/toolkit/toolkit_testing.h"
#include "ui/main_window.h"

class GuiTest : public testing::Test {
protected:
    AppContext app;
    GuiContext windows;

    void SetUp() override {
        app.tree = std::make_unique<RepoDir>();
        createGui(windows);
        windows.owner = &app;
        app.reporter = windows.reporter.get();
        app.treeCompared = true;
        ASSERT_TRUE(windows.ok);
    }
    void TearDown() override {
        destroyGui(windows);
        app.tree.reset();
    }
    GuiContext& gui() { return windows; }

    // Every row of the attached list as "DEPTH PEN TEXT", PEN one of equal changed new obsolete -.
    std::vector<std::string> rows() {
        std::vector<std::string> lines;
        for (const TkRow& row : tkListRows(gui().listGadget))
            lines.push_back(std::to_string(row.depth) + " " + penName(row.pen) + " " + row.text);
        return lines;
    }
    std::vector<std::string> visibleRows() {
        std::vector<std::string> lines;
        for (const TkRow& row : tkListRows(gui().listGadget))
            if (row.visible) lines.push_back(row.text);
        return lines;
    }
    std::string penName(LONG pen) {
        if (pen == -1) return "-";
        if (pen == gui().equalPen) return "equal";
        if (pen == gui().changedPen) return "changed";
        if (pen == gui().newPen) return "new";
        if (pen == gui().obsoletePen) return "obsolete";
        return "pen" + std::to_string(pen);
    }
    std::string statusText() { return tkGadgetText(gui().statusGadget); }
};
