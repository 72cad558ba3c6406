#include "gui/controls.h"
#include "gui/form.h"

#include <gtest/gtest.h>

TEST(Layout, Builds) {
    gui::FormArgs fa;
    fa.caption = "probe";
    fa.clientWidth = 200;
    fa.clientHeight = 100;
    gui::Form form(fa);
    gui::Panel panel(&form, {});
    EXPECT_NE(form.Handle(), nullptr);
}
