// The pass-through exports hand a plugin's call to their host slot as it was
// made. An export has no signature of its own, so these tests call exports
// through function types of their own choosing, with probes of the same type
// in the slots, and check that every argument reaches the slot and every
// result reaches the caller bit for bit, whatever the registers and stack
// carry.
#include <TVEK/TVEKDisplay.h>
#include <TVEK/TVEKGraphics.h>
#include <TVEK/TVEKHost.h>
#include <TVEK/TVEKMap.h>
#include <TVEK/TVEKNavigation.h>
#include <TVEK/TVEKPlanes.h>
#include <TVEK/TVEKProcessing.h>
#include <TVEK/TVEKScenery.h>
#include <TVEK/TVEKUtilities.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "TVEKStandInHost.h"
#include "TestSupport.h"

// ---- A rax-recording slot ----------------------------------------------------------

// What %rax held when the slot was entered. %al carries the number of vector
// registers of a variadic call, which no C++ function can see, hence the asm.
extern "C" __attribute__((visibility("hidden"))) uint64_t gRaxAtSlotEntry;
uint64_t gRaxAtSlotEntry = 0;

extern "C" __attribute__((naked, visibility("hidden"))) void RecordRaxSlot() {
    asm("movq %rax, gRaxAtSlotEntry(%rip)\n\t"
        "ret");
}

namespace {

// Slot N of the table sits at byte offset 8 * N.
constexpr size_t kSlotBytes = 8;

template <typename Fn>
TVEKHostPassThrough_f Slot(Fn* fn) {
    return reinterpret_cast<TVEKHostPassThrough_f>(fn);
}

// Through void(*)(void), the one function type that converts to any other
// without a warning: the mismatch with the declared prototype is the point.
template <typename Fn, typename Export>
Fn* Call(Export* exportedFunction) {
    return reinterpret_cast<Fn*>(reinterpret_cast<void (*)()>(exportedFunction));
}

void SetSlot(TVEKHostHooks& hooks, size_t slot, TVEKHostPassThrough_f fn) {
    std::memcpy(reinterpret_cast<char*>(&hooks) + kSlotBytes * slot, &fn, sizeof fn);
}

template <typename T>
uint64_t Bits(T value) {
    static_assert(sizeof(T) <= sizeof(uint64_t));
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof value);
    return bits;
}

float FloatFromBits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double DoubleFromBits(uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// ---- One probe per slot ------------------------------------------------------

struct ProbeCall {
    int slot = 0;
    uint64_t integer = 0;
    double real = 0;
    const void* pointer = nullptr;
};
ProbeCall gProbeCall;

using ProbeFn = uint64_t(uint64_t, double, const void*);

template <int N>
uint64_t Probe(uint64_t integer, double real, const void* pointer) {
    gProbeCall = {N, integer, real, pointer};
    return integer ^ (uint64_t{N} << 40);
}

template <size_t... N>
constexpr std::array<ProbeFn*, sizeof...(N)> MakeProbes(std::index_sequence<N...>) {
    return {&Probe<static_cast<int>(N)>...};
}

// Index 0 is the table's header, never a slot.
constexpr auto kProbes = MakeProbes(std::make_index_sequence<TVEK_HOST_HOOKS_SLOT_COUNT + 1>{});

// ---- The rows of the pass-through table ----------------------------------------

#define TVEK_PASS_THROUGH(name, slot, field)                   \
    static_assert(offsetof(TVEKHostHooks, field) == kSlotBytes * (slot), \
                  #name ": slot number and TVEKHostHooks field disagree");
#include "../Src/TVEKPassThrough.def"
#undef TVEK_PASS_THROUGH

struct PassThroughRow {
    const char* name;
    int slot;
    TVEKHostPassThrough_f exported;
};

const PassThroughRow kRows[] = {
#define TVEK_PASS_THROUGH(name, slot, field) {#name, slot, reinterpret_cast<TVEKHostPassThrough_f>(&name)},
#include "../Src/TVEKPassThrough.def"
#undef TVEK_PASS_THROUGH
};

// The library started on an empty simulator folder.
class PassThroughTest : public tvek_test::LibraryTest {
protected:
    void Install() override {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LibraryTest::SetUp());
        saved_ = env_.host.Hooks();
        initialized_ = true;
    }

    // The stand-in's own slots go back before the library is shut down.
    void TearDown() override {
        if (initialized_) env_.host.Hooks() = saved_;
        LibraryTest::TearDown();
    }

    TVEKHostHooks& Hooks() { return env_.host.Hooks(); }

    TVEKHostHooks saved_{};
    bool initialized_ = false;
};

// Every row is exported and reaches its own slot: with a distinct probe in
// every slot of the table, a jump through any other slot shows as that
// slot's number.
TEST_F(PassThroughTest, EveryExportReachesItsOwnSlotWithItsArgumentsAndResult) {
    for (size_t slot = 1; slot <= TVEK_HOST_HOOKS_SLOT_COUNT; ++slot)
        SetSlot(Hooks(), slot, Slot(kProbes[slot]));

    for (const PassThroughRow& row : kRows) {
        SCOPED_TRACE(row.name);
        gProbeCall = {};
        const uint64_t integer = 0x8877665544332211u ^ static_cast<uint64_t>(row.slot);
        const double real = row.slot + 0.125;
        const uint64_t result = Call<ProbeFn>(row.exported)(integer, real, &row);
        EXPECT_EQ(gProbeCall.slot, row.slot);
        EXPECT_EQ(gProbeCall.integer, integer);
        EXPECT_EQ(gProbeCall.real, real);
        EXPECT_EQ(gProbeCall.pointer, &row);
        EXPECT_EQ(result, integer ^ (uint64_t{static_cast<unsigned>(row.slot)} << 40));
    }
}

// ---- Arguments ------------------------------------------------------------------------

std::array<int64_t, 6> gIntegers;

TEST_F(PassThroughTest, IntegerArgumentsArriveAtFullWidth) {
    using Fn = int64_t(int64_t, int64_t, int64_t, int64_t, int64_t, int64_t);
    Hooks().setGraphicsState = Slot<Fn>([](int64_t a, int64_t b, int64_t c, int64_t d,
                                           int64_t e, int64_t f) -> int64_t {
        gIntegers = {a, b, c, d, e, f};
        return INT64_MIN + 7;
    });

    const std::array<int64_t, 6> sent = {INT64_MIN, -1, 0, 1, INT64_MAX,
                                         static_cast<int64_t>(0x0123456789abcdefu)};
    const int64_t result =
        Call<Fn>(&TVEKSetGraphicsState)(sent[0], sent[1], sent[2], sent[3], sent[4], sent[5]);
    EXPECT_EQ(gIntegers, sent);
    EXPECT_EQ(result, INT64_MIN + 7);
}

std::array<uint64_t, 8> gRealBits;

// All eight vector argument registers, single and double precision mixed.
TEST_F(PassThroughTest, FloatAndDoubleArgumentsArriveBitForBit) {
    using Fn = double(float, double, float, double, float, double, float, double);
    Hooks().worldToLocal = Slot<Fn>([](float a, double b, float c, double d, float e, double f,
                                       float g, double h) -> double {
        gRealBits = {Bits(a), Bits(b), Bits(c), Bits(d), Bits(e), Bits(f), Bits(g), Bits(h)};
        return DoubleFromBits(0x7ff4000000000abcu);  // a NaN with a payload
    });

    const float quietNaN = FloatFromBits(0x7fc01234u);
    const float denormal = FloatFromBits(0x00000001u);
    const double result = Call<Fn>(&TVEKWorldToLocal)(-0.0f, 47.4502499, denormal, -1e300,
                                                      quietNaN, 122.3088, 3.5f, -0.0);
    EXPECT_EQ(gRealBits, (std::array<uint64_t, 8>{
                             Bits(-0.0f), Bits(47.4502499), Bits(denormal), Bits(-1e300),
                             Bits(quietNaN), Bits(122.3088), Bits(3.5f), Bits(-0.0)}));
    EXPECT_EQ(Bits(result), 0x7ff4000000000abcu);
}

struct Mixed {
    int i;
    double d;
    const char* text;
    float f;
    int64_t wide;
    double d2;
    char c;
    float f2;
};
Mixed gMixed;

TEST_F(PassThroughTest, InterleavedIntegerAndFloatingPointArgumentsKeepTheirOrder) {
    using Fn = float(int, double, const char*, float, int64_t, double, char, float);
    Hooks().drawNumber = Slot<Fn>([](int i, double d, const char* text, float f, int64_t wide,
                                     double d2, char c, float f2) -> float {
        gMixed = {i, d, text, f, wide, d2, c, f2};
        return f + f2;
    });

    const char* text = "KSEA";
    const float result =
        Call<Fn>(&TVEKDrawNumber)(-42, 2.5, text, 0.75f, int64_t{1} << 62, -8.0, 'z', 1.25f);
    EXPECT_EQ(gMixed.i, -42);
    EXPECT_EQ(gMixed.d, 2.5);
    EXPECT_EQ(gMixed.text, text);
    EXPECT_EQ(gMixed.f, 0.75f);
    EXPECT_EQ(gMixed.wide, int64_t{1} << 62);
    EXPECT_EQ(gMixed.d2, -8.0);
    EXPECT_EQ(gMixed.c, 'z');
    EXPECT_EQ(gMixed.f2, 1.25f);
    EXPECT_EQ(result, 2.0f);
}

// More integer arguments than the six integer registers, more floating-point
// ones than the eight vector registers, and a structure passed in memory:
// the rest travel on the stack, where a pushed word or a call instead of a
// jump would shift every one of them.
struct InMemory {
    int64_t a, b, c, d, e;
};
std::array<int64_t, 9> gStackIntegers;
std::array<double, 11> gStackReals;
InMemory gInMemory;

TEST_F(PassThroughTest, ArgumentsBeyondTheRegistersArriveFromTheStack) {
    using Fn = int64_t(int64_t, double, int64_t, double, int64_t, double, int64_t, double,
                       int64_t, double, int64_t, double, int64_t, double, int64_t, double,
                       int64_t, double, InMemory, double, double);
    Hooks().getNavAidInfo = Slot<Fn>(
        [](int64_t i0, double r0, int64_t i1, double r1, int64_t i2, double r2, int64_t i3,
           double r3, int64_t i4, double r4, int64_t i5, double r5, int64_t i6, double r6,
           int64_t i7, double r7, int64_t i8, double r8, InMemory block, double r9,
           double r10) -> int64_t {
            gStackIntegers = {i0, i1, i2, i3, i4, i5, i6, i7, i8};
            gStackReals = {r0, r1, r2, r3, r4, r5, r6, r7, r8, r9, r10};
            gInMemory = block;
            return i8 - i0;
        });

    const InMemory block = {101, -102, 103, -104, 105};
    const int64_t result = Call<Fn>(&TVEKGetNavAidInfo)(
        10, 0.5, 11, 1.5, 12, 2.5, 13, 3.5, 14, 4.5, 15, 5.5, 16, 6.5, 17, 7.5, 18, 8.5, block,
        9.5, 10.5);
    EXPECT_EQ(gStackIntegers, (std::array<int64_t, 9>{10, 11, 12, 13, 14, 15, 16, 17, 18}));
    EXPECT_EQ(gStackReals,
              (std::array<double, 11>{0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5, 9.5, 10.5}));
    EXPECT_EQ(gInMemory.a, 101);
    EXPECT_EQ(gInMemory.b, -102);
    EXPECT_EQ(gInMemory.c, 103);
    EXPECT_EQ(gInMemory.d, -104);
    EXPECT_EQ(gInMemory.e, 105);
    EXPECT_EQ(result, 8);
}

// ---- Results ------------------------------------------------------------------------------

TEST_F(PassThroughTest, PointerResultIsTheSlotsPointer) {
    using Fn = const char*(const char*, size_t);
    Hooks().findSymbol =
        Slot<Fn>([](const char* text, size_t offset) -> const char* { return text + offset; });

    const char* text = "TVEK-pass-through";
    EXPECT_EQ(Call<Fn>(&TVEKFindSymbol)(text, 5), text + 5);
    EXPECT_EQ(Call<Fn>(&TVEKFindSymbol)(nullptr, 0), nullptr);
}

// Single- and double-precision results come back in %xmm0 untouched: signed
// zero, payload NaNs and the smallest denormal keep their bits.
TEST_F(PassThroughTest, FloatAndDoubleResultsAreTheSlotsBits) {
    using FloatFn = float(uint32_t);
    using DoubleFn = double(uint64_t);
    Hooks().measureString = Slot<FloatFn>([](uint32_t bits) { return FloatFromBits(bits); });
    Hooks().mapGetNorthHeading = Slot<DoubleFn>([](uint64_t bits) { return DoubleFromBits(bits); });

    for (uint32_t bits : {0x80000000u, 0x7fc01234u, 0xffa00001u, 0x00000001u, 0x42f6e979u}) {
        SCOPED_TRACE(bits);
        EXPECT_EQ(Bits(Call<FloatFn>(&TVEKMeasureString)(bits)), bits);
    }
    for (uint64_t bits : {uint64_t{0x8000000000000000u}, uint64_t{0x7ff8000000000123u},
                          uint64_t{0x0000000000000001u}, uint64_t{0x405e9d1e20000000u}}) {
        SCOPED_TRACE(bits);
        EXPECT_EQ(Bits(Call<DoubleFn>(&TVEKMapGetNorthHeading)(bits)), bits);
    }
}

// Structures come back in two integer registers, in a vector and an integer
// register, or through the caller's hidden result pointer in %rdi: the slot's
// result reaches the caller in every one of these return classes.
struct TwoIntegers {
    int64_t low, high;
};
struct RealAndInteger {
    double real;
    int64_t integer;
};
struct Large {
    int64_t values[6];
};

TEST_F(PassThroughTest, StructureResultsOfEveryReturnClassComeBackWhole) {
    using TwoFn = TwoIntegers(int64_t);
    using MixedFn = RealAndInteger(double, int64_t);
    using LargeFn = Large(int64_t);
    Hooks().getFontDimensions =
        Slot<TwoFn>([](int64_t seed) { return TwoIntegers{seed, ~seed}; });
    Hooks().mapScaleMeter = Slot<MixedFn>(
        [](double real, int64_t integer) { return RealAndInteger{real * 2, integer * 3}; });
    Hooks().lookupObjects = Slot<LargeFn>([](int64_t seed) {
        Large large{};
        for (int i = 0; i < 6; ++i) large.values[i] = seed + i;
        return large;
    });

    const TwoIntegers two = Call<TwoFn>(&TVEKGetFontDimensions)(0x1234567890);
    EXPECT_EQ(two.low, 0x1234567890);
    EXPECT_EQ(two.high, ~int64_t{0x1234567890});

    const RealAndInteger mixed = Call<MixedFn>(&TVEKMapScaleMeter)(1.25, -7);
    EXPECT_EQ(mixed.real, 2.5);
    EXPECT_EQ(mixed.integer, -21);

    const Large large = Call<LargeFn>(&TVEKLookupObjects)(1000);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(large.values[i], 1000 + i) << "value " << i;
}

// The declared prototype itself: TVEKDrawString returns what its slot returned.
TEST_F(PassThroughTest, DrawStringReturnsTheSlotsResult) {
    static const float* seenColor;
    static std::string seenText;
    static const int* seenWrap;
    static int seenX, seenY, seenFont;
    Hooks().drawString = Slot<int(const float*, int, int, const char*, const int*, TVEKFontID)>(
        [](const float* color, int x, int y, const char* text, const int* wrap, TVEKFontID font) {
            seenColor = color;
            seenX = x;
            seenY = y;
            seenText = text;
            seenWrap = wrap;
            seenFont = font;
            return -3;
        });

    const float white[3] = {1, 1, 1};
    const int wrap = 120;
    EXPECT_EQ(TVEKDrawString(white, 20, -5, "ILS 34R", &wrap, TVEK_FONT_PROPORTIONAL), -3);
    EXPECT_EQ(seenColor, white);
    EXPECT_EQ(seenX, 20);
    EXPECT_EQ(seenY, -5);
    EXPECT_EQ(seenText, "ILS 34R");
    EXPECT_EQ(seenWrap, &wrap);
    EXPECT_EQ(seenFont, TVEK_FONT_PROPORTIONAL);
}

// The stand-in's own slot 25, reached through the export.
TEST_F(PassThroughTest, ElapsedTimeIsTheHostsClock) {
    env_.host.SetElapsedTime(1234.5f);
    EXPECT_EQ(TVEKGetElapsedTime(), 1234.5f);
    env_.host.SetElapsedTime(-0.0f);
    EXPECT_EQ(Bits(TVEKGetElapsedTime()), Bits(-0.0f));
}

// ---- No state, and variadic calls ----------------------------------------------------------

TEST_F(PassThroughTest, ExportReadsTheSlotAnewOnEveryCall) {
    using Fn = int(int);
    Fn* first = [](int value) { return value + 1; };
    Fn* second = [](int value) { return value * 10; };

    Hooks().drawString = Slot(first);
    EXPECT_EQ(Call<Fn>(&TVEKDrawString)(4), 5);
    Hooks().drawString = Slot(second);
    EXPECT_EQ(Call<Fn>(&TVEKDrawString)(4), 40);
    Hooks().drawString = Slot(first);
    EXPECT_EQ(Call<Fn>(&TVEKDrawString)(4), 5);
}

int FormatSlot(char* out, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(out, size, format, args);
    va_end(args);
    return written;
}

// A variadic caller states in %al how many vector registers it filled, and a
// variadic callee saves only that many. The export must hand %al over as the
// caller set it, or a variadic slot would read garbage for its doubles.
TEST_F(PassThroughTest, VariadicCallKeepsTheVectorRegisterCount) {
    using Fn = void(int, ...);
    Hooks().setWindowTitle = Slot(&RecordRaxSlot);

    Call<Fn>(&TVEKSetWindowTitle)(0);
    EXPECT_EQ(gRaxAtSlotEntry & 0xff, 0u);
    Call<Fn>(&TVEKSetWindowTitle)(1, 1.0);
    EXPECT_EQ(gRaxAtSlotEntry & 0xff, 1u);
    Call<Fn>(&TVEKSetWindowTitle)(3, 1.0, 2.0, 3.0);
    EXPECT_EQ(gRaxAtSlotEntry & 0xff, 3u);
    Call<Fn>(&TVEKSetWindowTitle)(8, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0);
    EXPECT_EQ(gRaxAtSlotEntry & 0xff, 8u);

    using FormatFn = int(char*, size_t, const char*, ...);
    Hooks().speakString = Slot<FormatFn>(&FormatSlot);
    const char* format = "%s %d %g %g %g %g %g %g %g %g %g %d";
    char expected[200];
    std::snprintf(expected, sizeof expected, format, "VOR", 7, 0.5, -1.5, 2.25, 3e8, -4.0,
                  5.5, 6.75, 7.125, 8.0625, -9);
    char seen[200] = {};
    const int written = Call<FormatFn>(&TVEKSpeakString)(seen, sizeof seen, format, "VOR", 7, 0.5,
                                                        -1.5, 2.25, 3e8, -4.0, 5.5, 6.75, 7.125,
                                                        8.0625, -9);
    EXPECT_STREQ(seen, expected);
    EXPECT_EQ(written, static_cast<int>(std::strlen(expected)));
}

// ---- The library's dynamic symbols ----------------------------------------------------------

TEST(LibraryExports, OnlyTVEKNamesAreExported) {
    if (std::system("command -v nm >/dev/null 2>&1") != 0) GTEST_SKIP() << "nm not found";
    FILE* pipe = popen("nm -D --defined-only '" TVEK_LIBRARY_PATH "'", "r");
    ASSERT_NE(pipe, nullptr);
    std::string foreign;
    int count = 0;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        const size_t space = text.rfind(' ');
        const std::string name = space == std::string::npos ? text : text.substr(space + 1);
        if (name.empty()) continue;
        ++count;
        if (name.rfind("TVEK", 0) != 0) foreign += name + "\n";
    }
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_GT(count, 0);
    EXPECT_EQ(foreign, "") << "exported without the TVEK prefix";
}

}  // namespace
