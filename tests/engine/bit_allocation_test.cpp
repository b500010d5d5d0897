// Water filling, the minimum allocation and the exact refinement, on an
// engine built from the Internet preset (four subframes per frame).
#include "engine/coding_tables.h"
#include "engine/encoder.h"
#include "engine/engine_globals.h"
#include "tests/fakes/throwing_message_sink.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class BitAllocationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadStartupTables(); }

    void SetUp() override
    {
        EngineMessage.clear();
        for (int i = 0; i < 2; ++i)
            WritePcmWav(dir.file(std::to_string(i) + ".wav"), 48000, 16, 1, SineSamples(4800, 48000, 1000.0, 0.3, 16));
        args_ = {"cppencoder", "-b384000", "-l2/0", "-y3", "-o" + dir.file("out.dts"), dir.file("0.wav"), dir.file("1.wav")};
        for (auto& a : args_)
            argv_.push_back(a.data());
        encoder = std::make_unique<CEncoder>(static_cast<int>(argv_.size()), argv_.data());
        ASSERT_EQ(subframeCount, 4);
        // Two cells per channel and subframe, every step costing 4 bits.
        for (int ch = 0; ch < 2; ++ch) {
            encoder->coders[static_cast<size_t>(ch)].VQSUB = 2;
            for (int b = 0; b < 32; ++b)
                for (int sf = 0; sf < 4; ++sf) {
                    encoder->coders[static_cast<size_t>(ch)].subbands[b].ABITS[sf] = 0;
                    encoder->coders[static_cast<size_t>(ch)].subbands[b].priority[sf] = 0.0f;
                }
        }
        std::fill(std::begin(abitsStepCost), std::end(abitsStepCost), 4);
    }

    SubbandCoder& Cell(int ch, int b) { return encoder->coders[static_cast<size_t>(ch)].subbands[b]; }

    TempDir dir;
    std::vector<std::string> args_;
    std::vector<char*> argv_;
    std::unique_ptr<CEncoder> encoder;
};

TEST_F(BitAllocationTest, RemainderGoesToTheFirstSubframeAndLeftoversCarry)
{
    Cell(0, 0).priority[0] = Cell(0, 0).priority[1] = Cell(0, 0).priority[2] = Cell(0, 0).priority[3] = 1.0f;
    // share 2, remainder 2: subframe 0 starts with 4 bits, takes one step;
    // subframe 1 has 2 and takes none, subframe 2 has 4 and takes one.
    EXPECT_EQ(encoder->WaterFillSbFrm(10), 2);
    EXPECT_EQ(Cell(0, 0).ABITS[0], 1);
    EXPECT_EQ(Cell(0, 0).ABITS[1], 0);
    EXPECT_EQ(Cell(0, 0).ABITS[2], 1);
    EXPECT_EQ(Cell(0, 0).ABITS[3], 0);
}

TEST_F(BitAllocationTest, NegativeBudgetsDownToMinusTenThousand)
{
    // share -2 and a remainder of -2: nothing fits, everything carries.
    EXPECT_EQ(encoder->WaterFillSbFrm(-10), -10);
    EXPECT_EQ(encoder->WaterFillSbFrm(-10000), -10000);
    ThrowingMessageSink sink;
    try {
        encoder->WaterFillSbFrm(-10001);
        FAIL() << "no box";
    } catch (const EngineBoxShown& box) {
        EXPECT_NE(box.text.find("\n\nCEncoder::WaterFillSbFrm():\n\tBit rate too low to satisfy minimum bit allocation.\n"),
                  std::string::npos);
        EXPECT_NE(box.text.find("\tThis occured when encoding core audio (up to 48 kHz).\n"), std::string::npos);
    }
}

TEST_F(BitAllocationTest, TiesGoToTheLaterCell)
{
    Cell(0, 0).priority[0] = 5.0f;
    Cell(0, 1).priority[0] = 5.0f;
    Cell(1, 0).priority[0] = 5.0f;
    Cell(1, 1).priority[0] = 5.0f;
    // Four bits in subframe 0 (budget 16 over four subframes): one step.
    encoder->WaterFillSbFrm(16);
    EXPECT_EQ(Cell(1, 1).ABITS[0], 1);
    EXPECT_EQ(Cell(0, 0).ABITS[0] + Cell(0, 1).ABITS[0] + Cell(1, 0).ABITS[0], 0);
}

TEST_F(BitAllocationTest, AStepThatDoesNotFitEndsTheSubframe)
{
    abitsStepCost[0] = 8;  // the best cell's step costs more than is left
    abitsStepCost[1] = 4;
    Cell(0, 0).priority[0] = 9.0f;
    Cell(0, 1).priority[0] = 1.0f;
    Cell(0, 1).ABITS[0] = 1;  // its step would cost 4 and fit
    EXPECT_EQ(encoder->WaterFillSbFrm(4 * 4), 0);
    EXPECT_EQ(Cell(0, 0).ABITS[0], 0);
    EXPECT_EQ(Cell(0, 1).ABITS[0], 1);  // its cheaper step was not taken
}

TEST_F(BitAllocationTest, CellsAtTheLimitAreNotChosenAgain)
{
    const int limit = encoder->abitsTable->rowCount - 1;
    Cell(0, 0).priority[0] = 100.0f;
    Cell(0, 0).ABITS[0] = limit;
    Cell(0, 1).priority[0] = 1.0f;
    encoder->WaterFillSbFrm(4 * 4);
    EXPECT_EQ(Cell(0, 0).priority[0], -1.0f);
    EXPECT_EQ(Cell(0, 0).ABITS[0], limit);
    EXPECT_EQ(Cell(0, 1).ABITS[0], 1);
}

TEST_F(BitAllocationTest, MinimumAllocationCostsTheStepsToTheMinimum)
{
    minimumAllocationTable[0] = 3;
    minimumAllocationTable[1] = 1;
    // Two channels, two subbands, four subframes: (3 + 1) steps of 4 bits.
    EXPECT_EQ(encoder->MinimumAllocation(), 2 * 4 * (3 + 1) * 4);
    EXPECT_EQ(Cell(1, 0).ABITS[2], 3);
    EXPECT_EQ(Cell(1, 1).ABITS[3], 1);
}

}  // namespace
