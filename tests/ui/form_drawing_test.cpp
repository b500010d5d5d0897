#include "tests/ui/ui_fixture.h"

#include <QImage>
#include <QPixmap>

TEST_F(UiTest, FormRendersToAnImage)
{
    Start();
    const QImage image = frame().grab().toImage();
    ASSERT_FALSE(image.isNull());
    image.save(QString(ORMALIN_BINARY_DIR) + "/ui-frame.png");
}
