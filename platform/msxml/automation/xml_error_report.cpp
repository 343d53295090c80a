/*
 * Carries the reason for a failure from an MSXML method to its caller: the method leaves it as the
 * thread's error information, and HandOnReason turns it into the exception of an IDispatch call.
 */
#include "platform/msxml/automation/xml_error_report.h"

#include "platform/com/error_info.h"
#include "platform/text/codepage.h"

void ReportXmlError(const std::string& text) {
  ComPtr<IErrorInfo> info = ComPtr<IErrorInfo>::Attach(MakeErrorInfo("msxml6.dll", platform::Utf8ToCp1252(text)));
  SetErrorInfo(0, info.get());
}

HRESULT FailWith(HRESULT result, const std::string& text) {
  ReportXmlError(text);
  return result;
}

HRESULT HandOnReason(HRESULT result, EXCEPINFO* exception) {
  // A result that is already DISP_E_EXCEPTION passes through, so an exception filled earlier is
  // not overwritten.
  if (SUCCEEDED(result) || result == DISP_E_EXCEPTION || !exception) return result;
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.Receive()) != S_OK || !info) return result;
  *exception = EXCEPINFO{};
  info->GetSource(&exception->bstrSource);
  info->GetDescription(&exception->bstrDescription);
  exception->scode = result;
  return DISP_E_EXCEPTION;
}
