/*
 * Drives the script request object and the script site by hand, without a zscript tag, to pin down
 * the COM contract between a request and a script engine. Each test does its checks in a lambda
 * that InRequest calls during a request of an empty page, because both objects work on a live
 * request. A site that runs script takes Init, then Run, then Close. An ASSERT that fails ends
 * only the lambda, so checks placed after InRequest still run.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/script/gscript_request.h"
#include "engine/script/gscript_site.h"
#include "platform/jscript/script_error.h"
#include "tests/engine/pages/tags/script_fixture.h"

namespace {

using ScriptRequestTest = ScriptPageTest;
using ScriptSiteTest = ScriptPageTest;

TEST_F(ScriptRequestTest, OneObjectAnswersBothInterfaces) {
  InRequest([](GHttpRequest& request) {
    GScriptRequest* object = GScriptRequest::Of(request);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(GScriptRequest::Of(request), object) << "made once per request";
    // The two base pointers may hold different addresses within one object. The rows below
    // therefore ask from either side and demand the same address for the same interface.
    IRequest* dispatch_side = object;
    IStream* stream_side = object;
    struct Case {
      IUnknown* asked;
      IID iid;
      void* expected;
    } cases[] = {
        {dispatch_side, IID_IUnknown, dispatch_side},  {dispatch_side, IID_IDispatch, dispatch_side},
        {dispatch_side, IID_IRequest, dispatch_side},  {dispatch_side, IID_IStream, stream_side},
        {dispatch_side, IID_ISequentialStream, stream_side}, {stream_side, IID_IDispatch, dispatch_side},
        {stream_side, IID_IStream, stream_side},       {stream_side, IID_ITypeInfo, nullptr},
    };
    for (const Case& c : cases) {
      // Starts as a non-null dummy, so that the refused ITypeInfo row passes only if
      // QueryInterface itself writes null.
      void* answer = reinterpret_cast<void*>(1);
      EXPECT_EQ(c.asked->QueryInterface(c.iid, &answer), c.expected ? S_OK : E_NOINTERFACE);
      EXPECT_EQ(answer, c.expected);
    }
    EXPECT_EQ(dispatch_side->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    // A real count starting at 1 would go 2, 3, 2 over these calls; the fixed answers are 2, 2, 1.
    EXPECT_EQ(dispatch_side->AddRef(), 2u);
    EXPECT_EQ(stream_side->AddRef(), 2u);
    EXPECT_EQ(stream_side->Release(), 1u) << "no counting: the request owns the object";
  });
}

TEST_F(ScriptRequestTest, DispatchChecksItsArguments) {
  InRequest([](GHttpRequest& request) {
    GScriptRequest& object = *GScriptRequest::Of(request);
    ITypeInfo* info = nullptr;
    EXPECT_EQ(object.GetTypeInfo(1, 0, &info), DISP_E_BADINDEX);
    EXPECT_EQ(object.GetTypeInfo(0, 0, nullptr), E_POINTER);
    ASSERT_EQ(object.GetTypeInfo(0, 0, &info), S_OK);
    // Type information comes with a reference for the caller, which has to be given back here.
    info->Release();
    EXPECT_EQ(object.GetTypeInfoCount(nullptr), E_POINTER);
    const char16_t* names[] = {u"write"};
    DISPID id = 0;
    // COM reserves the interface id argument of GetIDsOfNames and Invoke, and anything but
    // IID_NULL is refused. The lower-case name then finds its id, although pages spell it Write.
    EXPECT_EQ(object.GetIDsOfNames(IID_IDispatch, names, 1, 0, &id), E_INVALIDARG);
    ASSERT_EQ(object.GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 3);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    EXPECT_EQ(object.Invoke(5, IID_IDispatch, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), E_INVALIDARG);
  });
}

TEST_F(ScriptRequestTest, AFailingCallBecomesAnExceptionWithTheErrorsText) {
  InRequest([](GHttpRequest& request) {
    GScriptRequest& object = *GScriptRequest::Of(request);
    VARIANT expression;
    VariantInit(&expression);
    expression.vt = VT_BSTR;
    // The test owns this string. Invoke gets it twice through params, so it must stay valid until
    // VariantClear frees it at the end.
    expression.bstrVal = SysAllocString(u"1+");
    DISPPARAMS params{&expression, nullptr, 1, 0};
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO exception{};
    exception.dwHelpContext = 77;
    // The expression "1+" has no right operand, so evaluating it fails with E_FAIL, 0x80004005.
    // With an EXCEPINFO to fill, Invoke reports DISP_E_EXCEPTION instead and puts the low word,
    // 0x4005, into wCode.
    ASSERT_EQ(object.Invoke(6, IID_NULL, 0, DISPATCH_METHOD, &params, &result, &exception, nullptr),
              DISP_E_EXCEPTION);
    EXPECT_EQ(exception.wCode, 0x4005) << "the low word of E_FAIL";
    EXPECT_EQ(std::u16string(exception.bstrSource), u"GScriptRequest Runtime Error");
    EXPECT_EQ(BstrToSystemText(exception.bstrDescription), object.GetLastError()->ToString().str());
    EXPECT_EQ(exception.dwHelpContext, 77u) << "left as the caller set it";
    EXPECT_EQ(exception.scode, 0);
    // The strings in an EXCEPINFO belong to the caller once Invoke has filled them.
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    // Without exception information the failure code itself comes back.
    EXPECT_EQ(object.Invoke(6, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr), E_FAIL);
    VariantClear(&expression);
  });
}

TEST_F(ScriptRequestTest, TheStreamWritesIntoTheResponse) {
  std::string flushed;
  InRequest([&](GHttpRequest& request) {
    IStream& stream = *GScriptRequest::Of(request);
    uint32_t written = 0;
    EXPECT_EQ(stream.Write("<b>x</b>", 8, &written), S_OK);
    EXPECT_EQ(written, 8u);
    EXPECT_EQ(stream.Commit(0), S_OK);
    // Has to be read inside the request: once it has ended, the text would be in the output even
    // if Commit did nothing.
    flushed = ProbeTag::host->Written();
    uint64_t position = 0;
    // Seek and Read are refused, and each leaves a line in the engine log, which is checked after
    // the request.
    EXPECT_EQ(stream.Seek(0, 0, &position), E_NOTIMPL);
    EXPECT_EQ(stream.Read(nullptr, 0, nullptr), E_NOTIMPL);
  });
  EXPECT_NE(flushed.find("<b>x</b>"), std::string::npos) << "Commit sent it before the request ended";
  const std::string log = EngineLog();
  EXPECT_NE(log.find("unimplemented method GScriptRequest::Seek called"), std::string::npos) << log;
  EXPECT_NE(log.find("unimplemented method GScriptRequest::Read called"), std::string::npos);
}

TEST_F(ScriptSiteTest, ItemInfoIsTheRequestsInAnyCase) {
  InRequest([](GHttpRequest& request) {
    GScriptSite site(GStr("JScript"), request);
    IUnknown* item = reinterpret_cast<IUnknown*>(1);
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
    // The mask says which out pointers are wanted. A pointer whose bit is set must not be null,
    // while one whose bit is clear may be, as the calls below show.
    EXPECT_EQ(site.GetItemInfo(u"request", SCRIPTINFO_IUNKNOWN | SCRIPTINFO_ITYPEINFO, &item, &info), S_OK);
    // The cast picks one of the object's two IUnknown bases; without it the comparison would be
    // ambiguous. The item is not released, since the request object does not count, but the type
    // information is.
    EXPECT_EQ(item, static_cast<IRequest*>(GScriptRequest::Of(request)));
    ASSERT_NE(info, nullptr);
    info->Release();
    // At this point item still holds the request from the first call, so a null afterwards shows
    // that the failed lookup cleared it.
    EXPECT_EQ(site.GetItemInfo(u"Response", SCRIPTINFO_IUNKNOWN, &item, nullptr), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(item, nullptr) << "cleared first";
    EXPECT_EQ(site.GetItemInfo(u"Request", SCRIPTINFO_IUNKNOWN, nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(site.GetItemInfo(u"Request", SCRIPTINFO_ITYPEINFO, &item, nullptr), E_INVALIDARG);
    void* answer = nullptr;
    EXPECT_EQ(site.QueryInterface(IID_IActiveScriptSite, &answer), S_OK);
    EXPECT_EQ(site.QueryInterface(IID_IDispatch, &answer), E_NOINTERFACE);
    EXPECT_EQ(answer, nullptr);
  });
}

TEST_F(ScriptSiteTest, ASecondRunFindsTheEngineStartedAndAResetDropsItsState) {
  const std::string written = InRequest([](GHttpRequest& request) {
    GScriptSite site(GStr("JScript"), request);
    site.Init();
    // Both runs share one global object, so the second sees kept and writes "k". After the second
    // Init the variable is gone, and typeof gives "undefined" for an undeclared name without
    // raising an error.
    site.Run(GStr("var kept = 'k';"));
    site.Run(GStr("Write(kept);"));
    site.Init();  // the reset path
    site.Run(GStr("Write(typeof kept);"));
    site.Close();
    EXPECT_EQ(site.GetError(), nullptr);
  });
  EXPECT_EQ(written, "kundefined");
}

TEST_F(ScriptSiteTest, TheFirstErrorIsKeptAndLaterOnesAreLogged) {
  InRequest([](GHttpRequest& request) {
    GScriptSite site(GStr("JScript"), request);
    ScriptErrorFacts first;
    // The first error has an scode and no code word, the second a code word and no scode, so the
    // two forms of the "code" attribute can be told apart.
    first.scode = Hr(0x800A1391u);
    first.source = u"JScript runtime error";
    first.description = u"first";
    first.line = 4;
    first.line_text = u"nosuch();";
    ScriptErrorFacts second;
    second.code_word = 5;
    second.description = u"second";
    ComPtr<ScriptError> one = ComPtr<ScriptError>::Attach(new ScriptError(first));
    ComPtr<ScriptError> two = ComPtr<ScriptError>::Attach(new ScriptError(second));
    EXPECT_EQ(site.OnScriptError(one.get()), S_OK);
    EXPECT_EQ(site.OnScriptError(two.get()), S_OK);
    const refptr<GErrMsg> kept = site.GetError();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->GetCode(), GStr("S024"));
    EXPECT_EQ(ScriptPageTest::Attr(kept, "code"), "0x800A1391") << "the scode when the code word is 0";
    EXPECT_EQ(ScriptPageTest::Attr(kept, "description"), "first");
    EXPECT_EQ(ScriptPageTest::Attr(kept, "scriptline"), "4");
    EXPECT_EQ(ScriptPageTest::Attr(kept, "scriptsrc"), "nosuch();");
    EXPECT_EQ(ScriptPageTest::Attr(kept, "scripttype"), "JScript");

    // A fresh site is needed to see the second error's attributes, because the first site keeps
    // the error it got first.
    GScriptSite other(GStr("JScript"), request);
    other.OnScriptError(two.get());
    EXPECT_EQ(ScriptPageTest::Attr(other.GetError(), "code"), "5") << "a code word is a number";
  });
  EXPECT_NE(EngineLog().find("GScriptSite::OnScriptError: Multiple errors reported from one script!"),
            std::string::npos);
}

TEST_F(ScriptSiteTest, AnAbortedRequestsScriptStops) {
  InRequest([](GHttpRequest& request) {
    // The abort comes before the script starts, so the endless loop can end only through a check
    // made while it runs. Looking for "aborted" in the description tells this stop from the one at
    // the time limit.
    request.Abort(false, false);
    GScriptSite site(GStr("JScript"), request);
    site.Init();
    site.Run(GStr("while (true) {}"));
    site.Close();
    ASSERT_NE(site.GetError(), nullptr);
    EXPECT_NE(ScriptPageTest::Attr(site.GetError(), "description").find("aborted"), std::string::npos);
  });
}

}  // namespace
