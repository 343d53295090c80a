/*
 * Checks what callers of Pages() get with and without an installed page layer. With none,
 * variables come back unexpanded and requests for a resource or a bitmap yield null. ScopedPages
 * puts a FakePages in place for the length of a block, and the null answers return after it. The
 * defaults of a new auto image are checked on the fake's own BitMap, so that test needs no
 * installed layer.
 */
#include <gtest/gtest.h>

#include "engine/core/pagelayer/page_layer.h"
#include "tests/fakes/fake_pages.h"
#include "tests/fakes/fake_thread_request.h"

namespace {

TEST(PageLayerSeam, WithoutPagesNothingIsFoundDrawnOrExpanded) {
  refptr<FakeThreadRequest> request = new FakeThreadRequest("/index.zml");
  EXPECT_EQ(Pages().ExpandVariables(*request, GStr("; path=$path")).str(), "; path=$path");
  EXPECT_EQ(Pages().OpenResource(*request, GStr("/index.zml"), false), nullptr);
  EXPECT_EQ(Pages().MakeBitMap(), nullptr);
}

TEST(PageLayerSeam, AnAutoImageStartsWithItsDefaults) {
  FakePages::BitMap image;
  const AutoImageFields& fields = image.fields;
  EXPECT_EQ(fields.state.str(), "normal");
  EXPECT_EQ(fields.template_path.str(), "/webapp-3/_autoimages/default");
  EXPECT_EQ(fields.align.str(), "center");
  EXPECT_EQ(fields.align_within_middle.str(), "true");
  EXPECT_EQ(fields.valign.str(), "middle");
  EXPECT_EQ(fields.font.str(), "Tahoma");
  EXPECT_EQ(fields.antialias.str(), "true");
  EXPECT_EQ(fields.text.str(), "");
  EXPECT_EQ(fields.width, 0);
  EXPECT_EQ(fields.height, 0);
  EXPECT_EQ(fields.xpad, 10);
  EXPECT_EQ(fields.ypad, 3);
  EXPECT_EQ(fields.bgfill, 12);
  EXPECT_DOUBLE_EQ(fields.font_size, 12.0);
  EXPECT_DOUBLE_EQ(fields.angle, 0);
  EXPECT_TRUE(image.cacheable);
  EXPECT_TRUE(image.image.empty());
}

TEST(PageLayerSeam, AnInstalledLayerServesUntilItIsRemoved) {
  FakePages pages;
  pages.resources["/index.zml"] = true;
  refptr<FakeThreadRequest> request = new FakeThreadRequest("/index.zml");
  {
    ScopedPages use(pages);
    std::unique_ptr<GUrlResource> resource = Pages().OpenResource(*request, GStr("/index.zml"), false);
    ASSERT_NE(resource, nullptr);
    EXPECT_TRUE(resource->Exists());
    EXPECT_TRUE(resource->Run());
    // The fake notes each run by path, which shows that the resource came from the installed
    // layer.
    EXPECT_EQ(pages.runs, std::vector<std::string>{"/index.zml"});
  }
  // The same request and path that worked inside the block now give null.
  EXPECT_EQ(Pages().OpenResource(*request, GStr("/index.zml"), false), nullptr);
}

}  // namespace
