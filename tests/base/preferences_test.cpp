#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "base/prefs/preferences.h"

TEST(SettingsPreferences, KeysStayFlatAndValuesKeepTheirTypesAcrossReopen) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/prefs.ini";
  {
    SettingsPreferences p(path);
    p.setString("recTemplateId:a/b\\c.wav", "t1");
    p.setString("recTemplateId:a", "other");
    p.setBool("desktopSidebarCollapsed", true);
    p.setDouble("speakerThresholdOverride", 0.61);
    p.setStringList("analyticsReportBlockOrder", {"revenue", "claims"});
    p.setStringList("odoDismissed:u:r", {"one"});
  }
  SettingsPreferences p(path);
  EXPECT_EQ(p.getString("recTemplateId:a/b\\c.wav"), "t1");
  EXPECT_EQ(p.getString("recTemplateId:a"), "other");
  EXPECT_FALSE(p.getString("recTemplateId:a/b").has_value());
  EXPECT_EQ(p.getBool("desktopSidebarCollapsed"), true);
  EXPECT_DOUBLE_EQ(*p.getDouble("speakerThresholdOverride"), 0.61);
  EXPECT_EQ(p.getStringList("analyticsReportBlockOrder"), (QStringList{"revenue", "claims"}));
  EXPECT_EQ(p.getStringList("odoDismissed:u:r"), QStringList{"one"});
  EXPECT_FALSE(p.getBool("missing").has_value());
  p.remove("recTemplateId:a/b\\c.wav");
  EXPECT_FALSE(p.contains("recTemplateId:a/b\\c.wav"));
  EXPECT_TRUE(p.contains("recTemplateId:a"));
}
