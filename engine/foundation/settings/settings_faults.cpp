#include "engine/foundation/settings/settings_faults.h"

#include "engine/foundation/errors/console_text.h"
#include "engine/foundation/errors/gfatalexc.h"

GStr SettingsFault::ToText() const {
  GStr text = error->ToString();
  if (!line.IsEmpty()) text += "\n" + line;
  return ConsoleText(text);
}

void SettingsFaults::Add(const refptr<GErrMsg>& error, const GStr& line) {
  switch (mode_) {
    case Mode::kPass:
      return;
    case Mode::kList:
      listed_.push_back({error, line});
      return;
    case Mode::kRaise:
      Raise(error, line);
  }
}

void SettingsFaults::Raise(const refptr<GErrMsg>& error, const GStr& line) {
  if (line.IsEmpty()) throw new GFatalExc(error.get());
  // The catalogue's text needs the line to say what is wrong: the start's
  // failure report logs both, so this one is not reported on its own.
  auto* raised = new GFatalExc(error.get(), false);
  raised->AppendText(line);
  throw raised;
}
