// Error texts through the language: the attributes as variables, and every
// template of the built-in catalogues expanding without a syntax error.
#include "engine/values/expand/expression_error_texts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/foundation/errors/error_catalog.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/hooks/thread_error_state.h"
#include "tests/engine/values/expr/expr_fixture.h"

namespace {

// Expands message templates as expressions and checks the texts that come out.
// ExpressionErrorTexts is first called directly with one error, then with the titles and details
// of seven catalogues, and finally works through the installed hook when an error is asked for its
// message. The fixture supplies the request, plus an is_set function that the templates may call.
class ErrorTexts : public ExpressionTest {
 protected:
  ErrorTexts() {
    // The lenient test of the templates: true when the argument has a value.
    registry_.Register("is_set", "is_set(any)", [](ZenItem& result, ZenItem& arguments) {
      // The count is tested first, so item 0 is read only when there is exactly one argument.
      result.SetBool(arguments.GetListCount() == 1 && arguments.GetListItem(0)->GetType() != ZEN_UNDEF);
      return true;
    });
  }
  ExpressionErrorTexts texts_;
};

TEST_F(ErrorTexts, AttributesAreVariablesOfTheTemplate) {
  const refptr<GErrMsg> error = new GErrMsg('S', 27, nullptr, "page.zml:4");
  error->SetAttr("var", "total");
  // location was never set with SetAttr: its value is the "page.zml:4" given to the constructor,
  // so the conditional adds " in page.zml:4".
  EXPECT_EQ(texts_.Expand(*thread_.request, *error, "No variable '${var}' found"
                                                    "${is_set(location)?(' in '+(string)location):''}.")
                .str(),
            "No variable 'total' found in page.zml:4.");
  // The scope is gone afterwards.
  EXPECT_EQ(Eval("var").value, "undef:");
}

TEST_F(ErrorTexts, EveryCatalogueTemplateExpandsWithoutASyntaxError) {
  int expanded = 0;
  for (const char letter : {'D', 'S', 'W', 'C', 'R', 'H', 'Z'}) {
    for (int number = 0; number < ErrorCatalogSize(letter); ++number) {
      const ErrorCatalogRow* row = FindErrorCatalogRow(letter, number);
      // No attributes are set, so templates also run with their variables missing.
      const refptr<GErrMsg> error = new GErrMsg(letter, number);
      for (const char* text : {row->title, row->details}) {
        if (!text) continue;
        try {
          texts_.Expand(*thread_.request, *error, text);
          ++expanded;
        } catch (GFatalExc* raised) {
          // Errors are thrown as pointers, so the handler must take ownership to free them.
          const std::unique_ptr<GFatalExc> owned(raised);
          const ErrorAttribute* message = owned->GetError()->Attributes().Find("errmsg");
          const std::string shown = message ? message->text.str() : "";
          // Functions the test does not have (S005) may fail; the grammar may not.
          EXPECT_EQ(shown.find("parse error"), std::string::npos) << letter << number << ": " << text;
          EXPECT_EQ(shown.find("test-expr"), std::string::npos) << letter << number << ": " << text;
        }
      }
    }
  }
  // Only expansions that returned are counted, so the loop cannot pass by having nearly every
  // template raise.
  EXPECT_GT(expanded, 100);
}

TEST_F(ErrorTexts, InstalledTheyMakeTheMessagesOfErrors) {
  InstallExpressionErrorTexts(true);
  CurrentThreadErrorState()->SetRequest(thread_.request.get());
  const refptr<GErrMsg> error = new GErrMsg('S', 5, nullptr, "");
  error->SetAttr("badfunc", "nosuch(number)");
  EXPECT_EQ(error->GetMessage().str(), "Unknown function 'nosuch(number)'");
  // EXPECT_EQ does not leave the test on failure, so the thread state and the hook are reset
  // either way.
  CurrentThreadErrorState()->SetRequest(nullptr);
  InstallExpressionErrorTexts(false);
}

}  // namespace
