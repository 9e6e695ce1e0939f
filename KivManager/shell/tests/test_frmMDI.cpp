#include "frmMDI.h"

#include <gtest/gtest.h>

TEST(frmMDI, CaptionCarriesVersion)
{
    frmMDI w;
    EXPECT_TRUE(w.windowTitle().startsWith(QStringLiteral("Kiv Manager v")));
}
