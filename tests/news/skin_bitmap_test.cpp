// The committed skin, bitmap 130: its format and the cells the popup copies from it.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

struct Rgb {
    uint8_t r, g, b;
    bool IsKey() const { return r == 255 && g == 0 && b == 255; }
};

class SkinBitmapTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::ifstream in(OSTRILAN_SKIN_BITMAP, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ASSERT_GE(bytes.size(), 54u);
    }
    uint32_t U32(size_t at) const {
        return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
               static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
    }
    uint16_t U16(size_t at) const { return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8); }
    // Rows are stored bottom-up, each padded to four bytes.
    Rgb At(int x, int y) const {
        const size_t stride = (150 * 3 + 3) & ~3u;
        const size_t at = U32(10) + (99 - y) * stride + x * 3;
        return Rgb{bytes[at + 2], bytes[at + 1], bytes[at]};
    }
    int KeyPixels(int x0, int y0, int w, int h) const {
        int n = 0;
        for (int y = y0; y < y0 + h; ++y) {
            for (int x = x0; x < x0 + w; ++x) n += At(x, y).IsKey() ? 1 : 0;
        }
        return n;
    }

    std::vector<uint8_t> bytes;
};

TEST_F(SkinBitmapTest, Is150By100With24BitsUncompressed) {
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(U32(18), 150u);
    EXPECT_EQ(U32(22), 100u);  // positive: bottom-up rows
    EXPECT_EQ(U16(28), 24);
    EXPECT_EQ(U32(30), 0u);
    EXPECT_GE(bytes.size(), U32(10) + 100 * ((150 * 3 + 3) & ~3u));
}

TEST_F(SkinBitmapTest, KeyOnlyOutsideTheRoundedFrameAndInTheUnusedArea) {
    EXPECT_EQ(KeyPixels(80, 0, 70, 60), 70 * 60);
    for (const auto& corner : {std::pair<int, int>{0, 0}, {79, 0}, {0, 59}, {79, 59}}) {
        EXPECT_TRUE(At(corner.first, corner.second).IsKey()) << corner.first << "," << corner.second;
    }
    // Everything but the corners of the frame is opaque, the stretched edges and centre above all.
    EXPECT_EQ(KeyPixels(4, 0, 72, 60), 0);
    EXPECT_EQ(KeyPixels(0, 4, 80, 52), 0);
}

TEST_F(SkinBitmapTest, ButtonCellsAreOpaqueAndDifferByState) {
    EXPECT_EQ(KeyPixels(0, 60, 120, 18), 0);
    EXPECT_EQ(KeyPixels(0, 80, 150, 20), 0);
    // The close button's background: blue, red, dark red.
    const Rgb normal = At(2, 62), hovered = At(42, 62), pressed = At(82, 62);
    EXPECT_GT(normal.b, normal.r);
    EXPECT_GT(hovered.r, hovered.b);
    EXPECT_LT(pressed.r, hovered.r);
    // The view button's ink is darker when normal than when hovered.
    EXPECT_LT(At(0, 81).b + At(0, 81).g, At(50, 81).b + At(50, 81).g);
}

}  // namespace
