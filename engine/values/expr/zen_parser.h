// The evaluating parser over a driver's tokens (zen_grammar.y): 0 when the
// text was accepted, 1 when the parse ended on an error, 2 when its stack
// overflowed. The driver's result and error tell the outcome.
#pragma once

class ZenLexer;

int RunZenParser(ZenLexer& lexer);
