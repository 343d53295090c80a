/* The expression language's grammar. The actions evaluate as the parser
   reduces, so an expression's value is known when its last token is read.
   Each stack entry is a register of the driver: a holder with its name (a
   variable path), its value and its error. Every action that evaluates is
   one operation the driver performs (ZenLexer::Run), or records when it
   compiles the text. The lookahead code handed to the access operations is
   yychar: -2 when the parser has read none yet. */

%require "3.8"
%define api.pure full
%define api.token.prefix {TOK_}
%define parse.error custom
%define api.value.type {int}
%parse-param {ZenLexer& lexer}
%lex-param {ZenLexer& lexer}
%expect 1

%code requires {
#include "engine/values/expr/zen_lexer.h"
}

%code {
#include <cstring>

#include "engine/values/expr/zen_parser.h"
#include "engine/values/operators/zen_operators.h"

/* The stack never grows beyond its first size. */
#define YYINITDEPTH 101
#define YYMAXDEPTH 101

namespace {

int yylex(YYSTYPE* value, ZenLexer& lexer) { return lexer.NextToken(value); }

void yyerror(ZenLexer& lexer, const char* message) {
  lexer.ParseError(strcmp(message, "memory exhausted") == 0 ? "parser stack overflow" : message);
}

ExprOp Op(ExprOpCode code, int a = -1, int b = -1, int c = -1, int d = -1) {
  ExprOp op{code};
  op.a = a;
  op.b = b;
  op.c = c;
  op.d = d;
  return op;
}

ExprOp Operation(ExprOpCode code, int operation, int a, int b = -1, int c = -1) {
  ExprOp op = Op(code, a, b, c);
  op.operation = static_cast<int16_t>(operation);
  return op;
}

/* An access to a variable or member, which reads the lookahead. */
ExprOp Access(ExprOpCode code, int a, int b, int lookahead) {
  ExprOp op = Op(code, a, b);
  op.lookahead = lookahead;
  return op;
}

}  // namespace

#define FAIL_UNLESS(condition) \
  do {                         \
    if (!(condition)) YYABORT; \
  } while (0)

#define ASSIGN_OPERATION(result, operation, left, right) \
  result = lexer.NewRegister();                         \
  FAIL_UNLESS(lexer.Run(Operation(ExprOpCode::kAssignOperation, operation, left, right, result)))
#define BINARY(operation, left, right) FAIL_UNLESS(lexer.Run(Operation(ExprOpCode::kBinary, operation, left, right)))
#define COMPARE(token, left, right) FAIL_UNLESS(lexer.Run(Operation(ExprOpCode::kCompare, token, left, right)))
}

%token RSH_ASSIGN 258 LSH_ASSIGN 259 ADD_ASSIGN 260 SUB_ASSIGN 261 MUL_ASSIGN 262 DIV_ASSIGN 263
%token MOD_ASSIGN 264 AND_ASSIGN 265 OR_ASSIGN 266 XOR_ASSIGN 267 BOOL_AND_ASSIGN 268 BOOL_OR_ASSIGN 269
%token OR 270 AND 271 NAMES 272 EQ 273 NE 274 LT 275 GT 276 LE 277 GE 278 LSH 279 RSH 280
%token NOT 281 INCR 282 DECR 283 UMINUS 284 IDENTIFIER 285 CONSTANT 286 CAST 287

%left OR
%left AND
%left LSH RSH
%left '+' '-'
%left '*' '/' '%'

%%

input
  : %empty { lexer.Run(Op(ExprOpCode::kClearResult)); }
  | expression { lexer.Run(Op(ExprOpCode::kSetResult, $1)); }
  ;

expression
  : assign
  | expression ',' assign { $$ = $3; }
  ;

assign
  : cond_expr
  | unary_expr '=' assign {
      $$ = lexer.NewRegister();
      FAIL_UNLESS(lexer.Run(Op(ExprOpCode::kAssign, $1, $3, $$)));
    }
  | unary_expr MUL_ASSIGN assign { ASSIGN_OPERATION($$, kOpMultiply, $1, $3); }
  | unary_expr DIV_ASSIGN assign { ASSIGN_OPERATION($$, kOpDivide, $1, $3); }
  | unary_expr MOD_ASSIGN assign { ASSIGN_OPERATION($$, kOpModulus, $1, $3); }
  | unary_expr ADD_ASSIGN assign { ASSIGN_OPERATION($$, kOpAdd, $1, $3); }
  | unary_expr SUB_ASSIGN assign { ASSIGN_OPERATION($$, kOpSubtract, $1, $3); }
  | unary_expr LSH_ASSIGN assign { ASSIGN_OPERATION($$, kOpShiftLeft, $1, $3); }
  | unary_expr RSH_ASSIGN assign { ASSIGN_OPERATION($$, kOpShiftRight, $1, $3); }
  | unary_expr AND_ASSIGN assign { ASSIGN_OPERATION($$, kOpBitAnd, $1, $3); }
  | unary_expr OR_ASSIGN assign { ASSIGN_OPERATION($$, kOpBitOr, $1, $3); }
  | unary_expr XOR_ASSIGN assign { ASSIGN_OPERATION($$, kOpBitXor, $1, $3); }
  | unary_expr BOOL_AND_ASSIGN assign { ASSIGN_OPERATION($$, kOpLogicalAnd, $1, $3); }
  | unary_expr BOOL_OR_ASSIGN assign { ASSIGN_OPERATION($$, kOpLogicalOr, $1, $3); }
  ;

cond_expr
  : log_expr
  | log_expr '?' { FAIL_UNLESS(lexer.Run(Op(ExprOpCode::kTestCondition, $1))); } cond_expr ':' cond_expr {
      $$ = lexer.NewRegister();
      lexer.Run(Op(ExprOpCode::kSelect, $1, $4, $$, $6));
    }
  ;

log_expr
  : arit_expr
  | log_expr OR log_expr { BINARY(kOpLogicalOr, $1, $3); }
  | log_expr AND log_expr { BINARY(kOpLogicalAnd, $1, $3); }
  | arit_expr '|' arit_expr { BINARY(kOpBitOr, $1, $3); }
  | arit_expr '^' arit_expr { BINARY(kOpBitXor, $1, $3); }
  | arit_expr '&' arit_expr { BINARY(kOpBitAnd, $1, $3); }
  | arit_expr EQ arit_expr { COMPARE(zenop::kEqual, $1, $3); }
  | arit_expr NE arit_expr { COMPARE(zenop::kNotEqual, $1, $3); }
  | arit_expr LT arit_expr { COMPARE(zenop::kLess, $1, $3); }
  | arit_expr GT arit_expr { COMPARE(zenop::kGreater, $1, $3); }
  | arit_expr LE arit_expr { COMPARE(zenop::kLessEqual, $1, $3); }
  | arit_expr GE arit_expr { COMPARE(zenop::kGreaterEqual, $1, $3); }
  ;

arit_expr
  : cast_expr
  | arit_expr LSH arit_expr { BINARY(kOpShiftLeft, $1, $3); }
  | arit_expr RSH arit_expr { BINARY(kOpShiftRight, $1, $3); }
  | arit_expr '+' arit_expr { BINARY(kOpAdd, $1, $3); }
  | arit_expr '-' arit_expr { BINARY(kOpSubtract, $1, $3); }
  | arit_expr '*' arit_expr { BINARY(kOpMultiply, $1, $3); }
  | arit_expr '/' arit_expr { BINARY(kOpDivide, $1, $3); }
  | arit_expr '%' arit_expr { BINARY(kOpModulus, $1, $3); }
  ;

cast_expr
  : unary_expr
  | '(' CAST ')' { lexer.PushMarker(ZenLexer::MarkerKind::kCast, lexer.Holder($2).GetName()); } cast_expr {
      const bool cast = lexer.Run(Op(ExprOpCode::kCast, $2, $5));
      lexer.PopMarker();
      FAIL_UNLESS(cast);
      $$ = $5;
    }
  ;

unary_expr
  : postfix_expr
  | INCR unary_expr { FAIL_UNLESS(lexer.Run(Operation(ExprOpCode::kIncDec, 1, $2))); $$ = $2; }
  | DECR unary_expr { FAIL_UNLESS(lexer.Run(Operation(ExprOpCode::kIncDec, -1, $2))); $$ = $2; }
  | '+' cast_expr { $$ = $2; }
  | '-' cast_expr { FAIL_UNLESS(lexer.Run(Op(ExprOpCode::kNegate, $1, $2))); }
  | NOT cast_expr { FAIL_UNLESS(lexer.Run(Op(ExprOpCode::kNot, $1, $2))); }
  ;

postfix_expr
  : IDENTIFIER { FAIL_UNLESS(lexer.Run(Access(ExprOpCode::kLookup, $1, -1, yychar))); }
  | CAST { FAIL_UNLESS(lexer.Run(Access(ExprOpCode::kLookup, $1, -1, yychar))); }
  | CONSTANT { FAIL_UNLESS(lexer.Run(Op(ExprOpCode::kCheck, $1))); }
  | IDENTIFIER '(' { lexer.PushMarker(ZenLexer::MarkerKind::kFunction, lexer.Holder($1).GetName()); } paren_list {
      const bool called = lexer.Run(Op(ExprOpCode::kFunctionCall, $1, $4));
      lexer.PopMarker();
      FAIL_UNLESS(called);
    }
  | CAST '(' { lexer.PushMarker(ZenLexer::MarkerKind::kFunction, lexer.Holder($1).GetName()); } paren_list {
      const bool called = lexer.Run(Op(ExprOpCode::kFunctionCall, $1, $4));
      lexer.PopMarker();
      FAIL_UNLESS(called);
    }
  | postfix_expr '[' expression ']' { FAIL_UNLESS(lexer.Run(Access(ExprOpCode::kArrayIndex, $1, $3, yychar))); }
  | postfix_expr '{' expression '}' { FAIL_UNLESS(lexer.Run(Access(ExprOpCode::kHashIndex, $1, $3, yychar))); }
  | postfix_expr '.' IDENTIFIER { FAIL_UNLESS(lexer.Run(Access(ExprOpCode::kMember, $1, $3, yychar))); }
  | postfix_expr '.' CAST { FAIL_UNLESS(lexer.Run(Access(ExprOpCode::kMember, $1, $3, yychar))); }
  | postfix_expr '.' IDENTIFIER '(' { lexer.PushMarker(ZenLexer::MarkerKind::kMethod, lexer.Holder($3).GetName()); } paren_list {
      const bool called = lexer.Run(Op(ExprOpCode::kMethodCall, $1, $3, $6));
      lexer.PopMarker();
      FAIL_UNLESS(called);
    }
  | postfix_expr '.' CAST '(' { lexer.PushMarker(ZenLexer::MarkerKind::kMethod, lexer.Holder($3).GetName()); } paren_list {
      const bool called = lexer.Run(Op(ExprOpCode::kMethodCall, $1, $3, $6));
      lexer.PopMarker();
      FAIL_UNLESS(called);
    }
  | postfix_expr INCR {
      $$ = lexer.NewRegister();
      FAIL_UNLESS(lexer.Run(Operation(ExprOpCode::kPostIncDec, 1, $1, -1, $$)));
    }
  | postfix_expr DECR {
      $$ = lexer.NewRegister();
      FAIL_UNLESS(lexer.Run(Operation(ExprOpCode::kPostIncDec, -1, $1, -1, $$)));
    }
  | '(' expression ')' { $$ = $2; lexer.Run(Op(ExprOpCode::kSpan, $2, $1, $3)); }
  | '[' arglist ']' { $$ = $2; lexer.Run(Op(ExprOpCode::kSpan, $2, $1, $3)); }
  | '{' hashlist '}' { $$ = $2; lexer.Run(Op(ExprOpCode::kSpan, $2, $1, $3)); }
  | '$' indirect { $$ = $2; }
  ;

indirect
  : IDENTIFIER { FAIL_UNLESS(lexer.Run(Access(ExprOpCode::kIndirect, $1, -1, yychar))); }
  | CAST { FAIL_UNLESS(lexer.Run(Access(ExprOpCode::kIndirect, $1, -1, yychar))); }
  | '(' expression ')' { $$ = $2; FAIL_UNLESS(lexer.Run(Access(ExprOpCode::kIndirect, $2, -1, yychar))); }
  ;

named_arg
  : cond_expr
  | IDENTIFIER NAMES cond_expr { $$ = $3; lexer.Run(Op(ExprOpCode::kNameFrom, $3, $1)); }
  | CAST NAMES cond_expr { $$ = $3; lexer.Run(Op(ExprOpCode::kNameFrom, $3, $1)); }
  | '$' indirect NAMES cond_expr { $$ = $4; lexer.Run(Op(ExprOpCode::kNameFrom, $4, $2)); }
  | CONSTANT NAMES cond_expr { $$ = $3; lexer.Run(Op(ExprOpCode::kNameFromConstant, $3, $1)); }
  ;

paren_list
  : arglist ')' { lexer.Run(Op(ExprOpCode::kSpan, $1, $1, $2)); }
  ;

arglist
  : %empty { $$ = lexer.NewRegister(); lexer.Run(Op(ExprOpCode::kNewList, -1, -1, $$)); }
  | named_arg {
      $$ = lexer.NewRegister();
      lexer.Run(Op(ExprOpCode::kNewList, -1, -1, $$));
      FAIL_UNLESS(lexer.Run(Op(ExprOpCode::kAppend, $$, $1)));
    }
  | arglist ',' named_arg { FAIL_UNLESS(lexer.Run(Op(ExprOpCode::kAppend, $1, $3))); }
  ;

hashlist
  : %empty { $$ = lexer.NewRegister(); lexer.Run(Op(ExprOpCode::kNewHash, -1, -1, $$)); }
  | named_arg {
      $$ = lexer.NewRegister();
      lexer.Run(Op(ExprOpCode::kNewHash, -1, -1, $$));
      lexer.Run(Op(ExprOpCode::kStore, $$, $1));
    }
  | hashlist ',' named_arg { lexer.Run(Op(ExprOpCode::kStore, $1, $3)); }
  ;

%%

/* "parse error", and with fewer than 5 acceptable tokens the list of them. */
static int yyreport_syntax_error(const yypcontext_t* context, ZenLexer& lexer) {
  enum { kMostListed = 4 };
  yysymbol_kind_t expected[kMostListed];
  const int count = yypcontext_expected_tokens(context, expected, kMostListed);
  GStr message("parse error");
  for (int i = 0; i < count; ++i) {
    const char* name = expected[i] == YYSYMBOL_YYEOF     ? "$"
                       : expected[i] == YYSYMBOL_YYUNDEF ? "$undefined."
                                                         : yysymbol_name(expected[i]);
    message += i == 0 ? ", expecting `" : " or `";
    message += name;
    message += "'";
  }
  lexer.ParseError(message.c_str());
  return 0;
}

int RunZenParser(ZenLexer& lexer) { return yyparse(lexer); }
