// Water filling, the minimum allocation and the exact refinement, on an
// engine built from the Internet preset (four subframes per frame); the
// refinement's start, the adaptive budget factor and the prediction and
// transient limits on engines that have coded real frames.
#include "engine/bitstream_widths.h"
#include "engine/coding_tables.h"
#include "engine/encoder.h"
#include "engine/engine_globals.h"
#include "tests/engine/encoder_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>

namespace {

class BitAllocationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadStartupTables(); }

    void SetUp() override
    {
        for (int i = 0; i < 2; ++i)
            WritePcmWav(dir.file(std::to_string(i) + ".wav"), 48000, 16, 1, SineSamples(4800, 48000, 1000.0, 0.3, 16));
        std::string failure;
        encoder = harness::Construct(args_, {"-b384000", "-l2/0", "-y3"}, dir.file("out.dts"),
                                     {dir.file("0.wav"), dir.file("1.wav")}, &failure);
        ASSERT_TRUE(encoder) << failure;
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

    // Every cell's priority and allocation index, by channel, subband and
    // subframe.
    struct CellState {
        std::array<float, 2 * 32 * 4> priority;
        std::array<int, 2 * 32 * 4> abits;
    };
    CellState State()
    {
        CellState s;
        for (int i = 0; i < 2 * 32 * 4; ++i) {
            s.priority[static_cast<size_t>(i)] = Cell(i / 128, i / 4 % 32).priority[i % 4];
            s.abits[static_cast<size_t>(i)] = Cell(i / 128, i / 4 % 32).ABITS[i % 4];
        }
        return s;
    }
    void Restore(const CellState& s)
    {
        for (int i = 0; i < 2 * 32 * 4; ++i) {
            Cell(i / 128, i / 4 % 32).priority[i % 4] = s.priority[static_cast<size_t>(i)];
            Cell(i / 128, i / 4 % 32).ABITS[i % 4] = s.abits[static_cast<size_t>(i)];
        }
    }

    TempDir dir;
    harness::Arguments args_;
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

// The water filling as its definition states it: for every step a scan of
// all cells, the best starting at 0.0 with the first cell, replaced by every
// cell whose priority is at least the best.
int ScanWaterFill(CEncoder& e, int budget, const int* stepCost, int limit)
{
    static const double kFactor[26] = {0.0883883476, 0.3535533906, 0.5, 0.7071067812, 0.5, 0.5, 0.5, 0.7071067812,
                                       0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25,
                                       0.25, 0.25, 0.25, 0.25, 0.25, 0.25};
    int cells = 0;
    for (int ch = 0; ch < e.primaryChannels; ++ch)
        cells += std::max(0, e.coders[static_cast<size_t>(ch)].VQSUB - firstSubband) * subframeCount;
    const int share = budget / subframeCount;
    int left = budget - share * subframeCount, full = 0;
    for (int sf = 0; sf < subframeCount; ++sf) {
        left += share;
        for (;;) {
            float best = 0.0f;
            SubbandCoder* chosen = &e.coders[0].subbands[firstSubband];
            for (int ch = 0; ch < e.primaryChannels; ++ch)
                for (int b = firstSubband; b < e.coders[static_cast<size_t>(ch)].VQSUB; ++b) {
                    SubbandCoder& sb = e.coders[static_cast<size_t>(ch)].subbands[b];
                    if (sb.priority[sf] >= best) {
                        best = sb.priority[sf];
                        chosen = &sb;
                    }
                }
            const int a = chosen->ABITS[sf];
            if (a < limit) {
                if (stepCost[a] > left)
                    break;
                chosen->priority[sf] = static_cast<float>(chosen->priority[sf] * kFactor[a]);
                chosen->ABITS[sf] = a + 1;
                left -= stepCost[a];
                if (left == 0)
                    break;
            } else {
                chosen->priority[sf] = -1.0f;
                ++full;
            }
            if (full >= cells - 3)
                break;
        }
    }
    return left;
}

TEST_F(BitAllocationTest, ChoosesWhatAScanOfAllCellsChooses)
{
    // Random states: active subbands per channel (none too), priorities
    // from a few repeated values (ties), zeros, negatives and a wide range,
    // allocation indices up to the limit, budgets from negative to large.
    const int limit = encoder->abitsTable->rowCount - 1;
    const int costs[8] = {14, 6, 4, 2, 4, 4, 4, 2};
    for (int a = 0; a < 26; ++a)
        abitsStepCost[a] = (a < 8 ? costs[a] : 8) * subsubframeCount;
    std::mt19937 rng(17);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int trial = 0; trial < 400; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        for (int ch = 0; ch < 2; ++ch) {
            encoder->coders[static_cast<size_t>(ch)].VQSUB = trial % 7 == 0 && ch == 0 ? 0 : uniform(1, 32);
            for (int b = 0; b < 32; ++b)
                for (int sf = 0; sf < 4; ++sf) {
                    const int kind = uniform(0, 9);
                    float p = std::ldexp(1.0f, uniform(-10, 40)) * static_cast<float>(uniform(1, 1000));
                    if (kind == 0)
                        p = 0.0f;
                    else if (kind == 1)
                        p = -1.0f;
                    else if (kind < 5)
                        p = static_cast<float>(1 << uniform(0, 3));
                    Cell(ch, b).priority[sf] = p;
                    Cell(ch, b).ABITS[sf] = uniform(0, 9) == 0 ? limit : uniform(0, 3);
                }
        }
        const int budget = uniform(-100, trial % 2 ? 3000 : 40000);
        const CellState before = State();
        const int left = encoder->WaterFillSbFrm(budget);
        const CellState after = State();
        Restore(before);
        ASSERT_EQ(left, ScanWaterFill(*encoder, budget, abitsStepCost, limit));
        const CellState scanned = State();
        ASSERT_TRUE(after.priority == scanned.priority);
        ASSERT_TRUE(after.abits == scanned.abits);
    }
}

// ---- On engines that have coded a few frames ------------------------------

// The engine after two frames of tones; the tests then re-run parts of the
// allocation on that state.
class AllocationStateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadStartupTables(); }

    void Make(const std::vector<std::string>& options, int inputs)
    {
        EngineMessage.clear();
        ASSERT_TRUE(e.Build(options, 48000, inputs)) << e.failure;
        ThrowingMessageSink sink;
        for (int f = 0; f < 2; ++f) {
            harness::FeedFrame(*e, signal, 8 * 4096 / inputFrameSize + f);
            e->EncodeCore(f + 1);
        }
    }
    ChannelCoder& Coder(int ch) { return e->coders[static_cast<size_t>(ch)]; }

    // Every subband's minimum becomes ABITS 1 and every step above it too
    // dear for any budget, so that the water filling leaves every cell at
    // ABITS 1 and its bits as they are; then the frame's budget is set so
    // that the exact count of that state leaves `left` bits.
    void LeaveAfterWaterFilling(int left)
    {
        std::fill(std::begin(minimumAllocationTable), std::end(minimumAllocationTable), 1);
        std::fill(std::begin(abitsStepCost) + 1, std::end(abitsStepCost), 1000000);
        e->MinimumAllocation();
        for (int ch = 0; ch < e->primaryChannels; ++ch) {
            if (huffmanAbitsLimit < 10)
                for (int c = huffmanAbitsLimit; c < 10; ++c)
                    Coder(ch).SEL[c] = bitstreamWidths.maxSEL[c];
            Coder(ch).Quantise();
        }
        const int exact = e->RemainingBits(e->coreFrameBits - e->SideBits());
        e->coreFrameBits += left - exact;
    }

    int CellsAbove1() const
    {
        int n = 0;
        for (int ch = 0; ch < e.encoder->primaryChannels; ++ch)
            for (int b = 0; b < e.encoder->coders[static_cast<size_t>(ch)].VQSUB; ++b)
                for (int sf = 0; sf < subframeCount; ++sf)
                    n += e.encoder->coders[static_cast<size_t>(ch)].subbands[b].ABITS[sf] > 1;
        return n;
    }

    harness::Engine e;
    harness::TestSignal signal;
};

// 0 to 30 bits left after the water filling end the allocation; 31 start
// the raising, which stops at the first raise that leaves 30 or fewer; -1
// starts the lowering, which with every cell at its minimum is stuck and
// moves the highest subband into VQ. Every case ends within 0 to 30.
TEST_F(AllocationStateTest, RefinementStartsOutsideZeroToThirty)
{
    struct Case {
        int left;
        int raised;  // cells above ABITS 1 afterwards; -1: any (the VQ
                     // subband may free enough bits for a raise)
        bool stuck;
    };
    const Case cases[] = {{0, 0, false}, {30, 0, false}, {31, 1, false}, {-1, -1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        Make({"-b1536000", "-l2/0"}, 2);
        ASSERT_EQ(huffmanAbitsLimit, 0);
        ASSERT_EQ(abitsHuffmanSwitch, 0);
        LeaveAfterWaterFilling(c.left);
        const int vqsub = Coder(0).VQSUB;
        EngineMessage.clear();
        const int r = e->AllocateBits();
        if (c.raised >= 0) {
            EXPECT_EQ(CellsAbove1(), c.raised);
        }
        EXPECT_EQ(EngineMessage.str().find("stuck") != std::string::npos, c.stuck);
        if (c.raised > 0) {
            EXPECT_EQ(Coder(0).subbands[0].ABITS[0], 2);  // the first cell of the sweep
        }
        if (c.stuck) {
            EXPECT_EQ(Coder(0).VQSUB, vqsub - 1);
        } else {
            EXPECT_EQ(Coder(0).VQSUB, vqsub);
        }
        EXPECT_GE(r, 0);
        EXPECT_LE(r, 30);
        if (c.raised == 0 && !c.stuck) {
            EXPECT_EQ(r, c.left);
        }
    }
}

// With Huffman-coded samples the factor on the budget starts at 1.2; it
// grows by 0.1 after a frame whose exact count after the water filling left
// bits, shrinks by 0.005 after one more than 500 bits over, and stays
// otherwise. Without Huffman-coded samples it stays 1.
TEST_F(AllocationStateTest, BudgetFactorAdaptsToTheExactCount)
{
    struct Case {
        std::vector<std::string> options;
        int inputs;
        float start;
        int left;
        float change;
    };
    const Case cases[] = {
        {{"-b384000", "-l2/0"}, 2, 1.2f, 1, 0.1f},      {{"-b384000", "-l2/0"}, 2, 1.2f, 1000, 0.1f},
        {{"-b384000", "-l2/0"}, 2, 1.2f, 0, 0.0f},      {{"-b384000", "-l2/0"}, 2, 1.2f, -500, 0.0f},
        {{"-b384000", "-l2/0"}, 2, 1.2f, -501, -0.005f}, {{"-b1536000", "-l2/0"}, 2, 1.0f, 1000, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options[0] + " " + std::to_string(c.left));
        ASSERT_TRUE(e.Build(c.options, 48000, c.inputs)) << e.failure;
        EXPECT_EQ(coreBudgetFactor, c.start);
        Make(c.options, c.inputs);
        coreBudgetFactor = c.start;
        LeaveAfterWaterFilling(c.left);
        ThrowingMessageSink sink;
        e->AllocateBits();
        EXPECT_EQ(coreBudgetFactor, c.start + c.change);
    }
}

// A factor grown over quiet frames is not applied to a frame whose minimum
// allocation already overruns its budget: the water filling sees the real
// deficit, and only a deficit beyond 10000 bits ends the encode.
TEST_F(AllocationStateTest, AGrownFactorDoesNotMagnifyADeficit)
{
    struct Case {
        float factor;
        int base;  // budget less the minimum allocation and the ABITS codes
        bool box;
    };
    const Case cases[] = {{6.0f, -2000, false}, {1.2f, -10000, false}, {1.2f, -10001, true}, {6.0f, 2000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.factor) + " " + std::to_string(c.base));
        Make({"-b384000", "-l2/0"}, 2);
        const int minimum = e->MinimumAllocation();
        e->coreFrameBits = e->SideBits() + e->AbitsCodeBits() + minimum + c.base;
        coreBudgetFactor = c.factor;
        ThrowingMessageSink sink;
        bool box = false;
        try {
            e->AllocateBits();
        } catch (const EngineBoxShown&) {
            box = true;
        }
        EXPECT_EQ(box, c.box);
    }
}

// Prediction: at most `limit` predicted subbands per channel and subframe
// (each channel counts for itself), the lowest first; the subbands after the limit is reached are not
// analysed.
TEST_F(AllocationStateTest, PredictionLimitCountsPredictedSubbands)
{
    for (int limit : {2, 3}) {
        SCOPED_TRACE(limit);
        Make({"-b768000", "-l2/0"}, 2);
        for (int ch = 0; ch < 2; ++ch)
            for (int b = 0; b < 32; ++b) {
                SubbandCoder& sb = Coder(ch).subbands[b];
                sb.priority[0] = 0.0f;  // not analysed
                sb.PVQ[0] = -7;
            }
        // Three slow sines in each channel: well predicted by an order-4
        // predictor.
        for (int n = 0; n < 6; ++n) {
            const int b = n % 3;
            SubbandCoder& sb = Coder(n / 3).subbands[b];
            double energy = 0.0;
            for (int i = 0; i < 16; ++i) {
                sb.samples[i] = static_cast<float>(1e5 * std::sin(0.2 * (i + 1) + b));
                energy += static_cast<double>(sb.samples[i]) * sb.samples[i];
            }
            std::fill(sb.coreHistory, sb.coreHistory + 4, 0.0f);
            sb.priority[0] = static_cast<float>(energy / 16);
        }
        e->DecidePrediction(limit);
        for (int ch = 0; ch < 2; ++ch) {
            SCOPED_TRACE(ch);
            EXPECT_EQ(Coder(ch).subbands[0].PMODE[0], 1);
            EXPECT_EQ(Coder(ch).subbands[1].PMODE[0], 1);
            EXPECT_EQ(Coder(ch).subbands[2].PMODE[0], limit == 3 ? 1 : 0);
            EXPECT_EQ(Coder(ch).subbands[2].PVQ[0] == -7, limit == 2);  // not analysed
            EXPECT_EQ(Coder(ch).subbands[3].PVQ[0], -7);
        }
    }
}

// Transients: at most `limit` marked subbands of all channels together per
// subframe, subband by subband and within a subband channel by channel; a
// transient in subband 0 of each of five channels uses a limit of 5.
TEST_F(AllocationStateTest, TransientLimitCountsOverAllChannels)
{
    for (int limit : {5, 6}) {
        SCOPED_TRACE(limit);
        Make({"-b768000", "-l3/2/.0"}, 5);
        ASSERT_EQ(subsubframeCount, 2);
        for (int ch = 0; ch < 5; ++ch)
            for (int b = 0; b < 32; ++b) {
                SubbandCoder& sb = Coder(ch).subbands[b];
                sb.PMODE[0] = 0;
                sb.lastEnergy = 1.0f;
                sb.energy[0] = sb.energy[1] = 1.0f;  // flat: no transient
            }
        // A rise in the second subsubframe of subband 0 of every channel
        // and of subband 1 of the first channel.
        for (int ch = 0; ch < 5; ++ch)
            Coder(ch).subbands[0].energy[1] = 1000.0f;
        Coder(0).subbands[1].energy[1] = 1000.0f;
        e->DecideTransients(limit);
        for (int ch = 0; ch < 5; ++ch)
            EXPECT_EQ(Coder(ch).subbands[0].TMODE[0], 1) << ch;
        EXPECT_EQ(Coder(0).subbands[1].TMODE[0], limit == 6 ? 1 : 0);
    }
}

}  // namespace
