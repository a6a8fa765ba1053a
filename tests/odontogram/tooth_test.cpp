/*
 * Checks the rules for tooth numbers, surfaces and finding types that the rest of the chart builds
 * on. A tooth number is split into a quadrant digit and a unit digit, from which position, class,
 * name and the proper surface letter follow. Tables pair inputs with expected values, and loops
 * cover whole ranges where the rule is regular.
 */
#include <gtest/gtest.h>

#include "base/errors/argument_error.h"
#include "odontogram/tooth.h"
#include "odontogram_test_support.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace tooth_test {

TEST(Tooth, ValidFdiNumbersAreThe32PermanentTeeth) {
  int valid = 0;
  // The range starts below zero because division truncates: -5 / 10 is 0, which is no quadrant. 46
  // gives 4 and 6 and is valid; 19 fails on its unit, 51 on its quadrant.
  for (int n = -5; n < 100; ++n) {
    const bool expected = n / 10 >= 1 && n / 10 <= 4 && n % 10 >= 1 && n % 10 <= 8;
    EXPECT_EQ(isValidFdi(n), expected) << n;
    valid += expected ? 1 : 0;
  }
  EXPECT_EQ(valid, 32);
  for (int n : {10, 19, 20, 49, 51, 85}) EXPECT_FALSE(isValidFdi(n)) << n;
}

TEST(Tooth, QuadrantClassSideAndName) {
  struct Case {
    int fdi;
    Quadrant::Value quadrant;
    ToothClass cls;
    // mesialRight holds for quadrants 1 and 4 and not for 2 and 3, in the upper and lower jaw
    // alike.
    bool upper, anterior, mesialRight;
    const char* name;
  };
  const Case cases[] = {
      {11, Quadrant::upperRight, ToothClass::incisor, true, true, true, "Upper right · central incisor"},
      {22, Quadrant::upperLeft, ToothClass::incisor, true, true, false, "Upper left · lateral incisor"},
      {23, Quadrant::upperLeft, ToothClass::canine, true, true, false, "Upper left · canine"},
      {35, Quadrant::lowerLeft, ToothClass::premolar, false, false, false, "Lower left · 2nd premolar"},
      {44, Quadrant::lowerRight, ToothClass::premolar, false, false, true, "Lower right · 1st premolar"},
      {16, Quadrant::upperRight, ToothClass::molar, true, false, true, "Upper right · 1st molar"},
      {27, Quadrant::upperLeft, ToothClass::molar, true, false, false, "Upper left · 2nd molar"},
      {48, Quadrant::lowerRight, ToothClass::molar, false, false, true, "Lower right · 3rd molar"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fdi);
    EXPECT_EQ(quadrantOf(c.fdi), c.quadrant);
    EXPECT_EQ(quadrantOf(c.fdi).id(), c.fdi / 10);
    EXPECT_EQ(toothClass(c.fdi), c.cls);
    EXPECT_EQ(isUpperTooth(c.fdi), c.upper);
    EXPECT_EQ(isAnteriorTooth(c.fdi), c.anterior);
    EXPECT_EQ(mesialIsRight(c.fdi), c.mesialRight);
    EXPECT_EQ(toothDisplayName(c.fdi), QString::fromUtf8(c.name));
  }
  // 0 and 5 lie just outside the quadrants 1 to 4 and must throw rather than yield a quadrant.
  EXPECT_THROW(Quadrant::fromId(0), ArgumentError);
  EXPECT_THROW(Quadrant::fromId(5), ArgumentError);
}

TEST(Tooth, CanonicalSurfaceForEachToothPosition) {
  // Rows: surface; columns: the canonical letter on a tooth of unit digit 1..8.
  struct Case {
    Surface::Value surface;
    const char* byUnit;
  };
  const Case cases[] = {
      {Surface::M, "MMMMMMMM"}, {Surface::D, "DDDDDDDD"}, {Surface::B, "BBBBBBBB"}, {Surface::L, "LLLLLLLL"},
      {Surface::F, "BBBBBBBB"}, {Surface::P, "LLLLLLLL"}, {Surface::O, "IIIOOOOO"}, {Surface::I, "IIIOOOOO"},
  };
  for (const auto& c : cases) {
    for (int quadrant = 1; quadrant <= 4; ++quadrant) {
      for (int unit = 1; unit <= 8; ++unit) {
        const int fdi = quadrant * 10 + unit;
        EXPECT_EQ(Surface(c.surface).canonicalFor(fdi).letter(), QLatin1Char(c.byUnit[unit - 1]))
            << Surface(c.surface).letter().toLatin1() << " on " << fdi;
      }
    }
  }
}

// Characters that are no surface letter are skipped, so "x1" gives nothing. F and P stay beside B
// and L here, since parsing knows no tooth to make them canonical for.
TEST(Tooth, SurfaceShorthandReadsLettersOnceInDisplayOrder) {
  const std::pair<const char*, const char*> cases[] = {
      {"dom", "MOD"}, {"MM", "M"}, {"", ""}, {"x1", ""}, {"plfbidom", "MOIDBFLP"}, {"d o, m", "MOD"},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(shorthand(parseSurfacesShorthand(QString::fromUtf8(text))), QString::fromUtf8(expected)) << text;
  EXPECT_EQ(shorthand(sortSurfaces({Surface::P, Surface::D, Surface::O, Surface::M})), "MODP");
}

TEST(Tooth, FindingTypeFromNameTrimsAndIgnoresCase) {
  EXPECT_EQ(FindingType::fromName(std::nullopt), std::nullopt);
  EXPECT_EQ(FindingType::fromName(QStringLiteral("Caries ")), FindingType::caries);
  EXPECT_EQ(FindingType::fromName(QStringLiteral(" CROWN")), FindingType::crown);
  EXPECT_EQ(FindingType::fromName(QStringLiteral("abrasion")), std::nullopt);
  EXPECT_EQ(FindingType::fromName(QString()), std::nullopt);
  // Each type's own name must lead back to that type, so a newly added type is covered without a
  // change here.
  for (FindingType t : FindingType::values()) EXPECT_EQ(FindingType::fromName(t.name()), t);
  QStringList whole;
  for (FindingType t : FindingType::values())
    if (t.isWholeTooth()) whole << t.name();
  // The order is that of FindingType::values(), so reordering the types changes this list too.
  EXPECT_EQ(whole, QStringList({"crown", "endo", "missing"}));
}

}  // namespace tooth_test
