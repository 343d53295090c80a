/* The expression language's grammar. The actions evaluate as the parser
   reduces, so an expression's value is known when its last token is read.
   Each stack entry is a holder of the driver's: its name (a variable path),
   its value and its error. The lookahead code handed to the access
   operations is yychar: -2 when the parser has read none yet. */

%require "3.8"
%define api.pure full
%define api.token.prefix {TOK_}
%define parse.error custom
%define api.value.type {ZenItem*}
%parse-param {ZenLexer& lexer}
%lex-param {ZenLexer& lexer}
%expect 1

%code requires {
#include "engine/values/expr/zen_lexer.h"
}

%code {
#include <cstring>

#include "engine/values/access/call_operators.h"
#include "engine/values/expr/zen_parser.h"
#include "engine/values/access/variable_access.h"
#include "engine/values/operators/zen_operators.h"

/* The stack never grows beyond its first size. */
#define YYINITDEPTH 101
#define YYMAXDEPTH 101

namespace {

int yylex(YYSTYPE* value, ZenLexer& lexer) {
  *value = lexer.NewHolder();
  return lexer.yylex(*value);
}

void yyerror(ZenLexer& lexer, const char* message) {
  lexer.ParseError(strcmp(message, "memory exhausted") == 0 ? "parser stack overflow" : message);
}

/* A holder with the other's name and its value shared. */
ZenItem* HolderOf(ZenLexer& lexer, const ZenItem& other) {
  ZenItem* holder = lexer.NewHolder();
  *holder = other;
  return holder;
}

/* A span from the first holder's start to the second's end, line 0. */
void SpanBetween(ZenItem& result, const ZenItem& first, const ZenItem& last) {
  result.SetSource(first.GetSourceStart(), last.GetSourceEnd(), 0);
}

using BinaryOperator = ZenItem& (*)(ZenItem&, const ZenItem&, const ZenItem&);

/* "+=", "-=" and the other compound assignments: $1 op $3 in $1, then the
   new value stored under the path $1 had. False with the error reported. */
template <class Operate>
bool AssignOperation(ZenLexer& lexer, ZenItem*& result, ZenItem& left, Operate&& operate) {
  ZenItem* target = HolderOf(lexer, left);
  operate(left);
  if (left.GetError()) {
    lexer.SetItemError(left);
    return false;
  }
  zenop::Assign(*target, left);
  if (target->GetError()) {
    lexer.SetItemError(*target);
    return false;
  }
  result = lexer.NewHolder();
  return true;
}

/* A binary operator with $1 as its result; false with the error reported. */
bool Binary(ZenLexer& lexer, BinaryOperator operate, ZenItem& left, const ZenItem& right) {
  operate(left, left, right);
  if (!left.GetError()) return true;
  lexer.SetItemError(left);
  return false;
}

/* False with the holder's error reported when it has one. */
bool Succeeded(ZenLexer& lexer, const ZenItem& holder) {
  if (!holder.GetError()) return true;
  lexer.SetItemError(holder);
  return false;
}

/* An argument or entry: a new holder sharing the value, with its name. */
refptr<ZenItem> ArgumentOf(const ZenItem& argument) {
  refptr<ZenItem> holder = new ZenItem(argument.GetValue(), false);
  return holder;
}

void AppendArgument(ZenItem& list, const ZenItem& argument) {
  const refptr<ZenItem> holder = ArgumentOf(argument);
  list.AddToList(holder.get(), argument.HasName() ? argument.GetName().c_str() : nullptr, true);
}

void StoreEntry(ZenItem& hash, const ZenItem& entry) {
  const refptr<ZenItem> holder = ArgumentOf(entry);
  hash.SetHashItem(holder.get(), entry.HasName() ? entry.GetName().c_str() : "");
}

}  // namespace

#define FAIL_UNLESS(condition) \
  do {                         \
    if (!(condition)) YYABORT; \
  } while (0)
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
  : %empty { lexer.GetResult().Reset(); }
  | expression { lexer.GetResult() = *$1; }
  ;

expression
  : assign
  | expression ',' assign { $$ = $3; }
  ;

assign
  : cond_expr
  | unary_expr '=' assign {
      zenop::Assign(*$1, *$3);
      FAIL_UNLESS(Succeeded(lexer, *$1));
      $$ = lexer.NewHolder();
    }
  | unary_expr MUL_ASSIGN assign { FAIL_UNLESS(AssignOperation(lexer, $$, *$1, [&](ZenItem& l) { zenop::Multiply(l, l, *$3); })); }
  | unary_expr DIV_ASSIGN assign { FAIL_UNLESS(AssignOperation(lexer, $$, *$1, [&](ZenItem& l) { zenop::Divide(l, l, *$3); })); }
  | unary_expr MOD_ASSIGN assign { FAIL_UNLESS(AssignOperation(lexer, $$, *$1, [&](ZenItem& l) { zenop::Modulus(l, l, *$3); })); }
  | unary_expr ADD_ASSIGN assign { FAIL_UNLESS(AssignOperation(lexer, $$, *$1, [&](ZenItem& l) { zenop::Add(l, l, *$3, true); })); }
  | unary_expr SUB_ASSIGN assign { FAIL_UNLESS(AssignOperation(lexer, $$, *$1, [&](ZenItem& l) { zenop::Subtract(l, l, *$3, true); })); }
  | unary_expr LSH_ASSIGN assign { FAIL_UNLESS(AssignOperation(lexer, $$, *$1, [&](ZenItem& l) { zenop::ShiftLeft(l, l, *$3); })); }
  | unary_expr RSH_ASSIGN assign { FAIL_UNLESS(AssignOperation(lexer, $$, *$1, [&](ZenItem& l) { zenop::ShiftRight(l, l, *$3); })); }
  | unary_expr AND_ASSIGN assign { FAIL_UNLESS(AssignOperation(lexer, $$, *$1, [&](ZenItem& l) { zenop::BitAnd(l, l, *$3); })); }
  | unary_expr OR_ASSIGN assign { FAIL_UNLESS(AssignOperation(lexer, $$, *$1, [&](ZenItem& l) { zenop::BitOr(l, l, *$3); })); }
  | unary_expr XOR_ASSIGN assign { FAIL_UNLESS(AssignOperation(lexer, $$, *$1, [&](ZenItem& l) { zenop::BitXor(l, l, *$3); })); }
  | unary_expr BOOL_AND_ASSIGN assign { FAIL_UNLESS(AssignOperation(lexer, $$, *$1, [&](ZenItem& l) { zenop::LogicalAnd(l, l, *$3); })); }
  | unary_expr BOOL_OR_ASSIGN assign { FAIL_UNLESS(AssignOperation(lexer, $$, *$1, [&](ZenItem& l) { zenop::LogicalOr(l, l, *$3); })); }
  ;

cond_expr
  : log_expr
  | log_expr '?' {
      if ($1->GetType() != ZEN_BOOL) {
        lexer.ParseError("test-expr must be boolean");
        YYABORT;
      }
    } cond_expr ':' cond_expr { $$ = $1->GetBool() ? $4 : $6; }
  ;

log_expr
  : arit_expr
  | log_expr OR log_expr { FAIL_UNLESS(Binary(lexer, zenop::LogicalOr, *$1, *$3)); }
  | log_expr AND log_expr { FAIL_UNLESS(Binary(lexer, zenop::LogicalAnd, *$1, *$3)); }
  | arit_expr '|' arit_expr { FAIL_UNLESS(Binary(lexer, zenop::BitOr, *$1, *$3)); }
  | arit_expr '^' arit_expr { FAIL_UNLESS(Binary(lexer, zenop::BitXor, *$1, *$3)); }
  | arit_expr '&' arit_expr { FAIL_UNLESS(Binary(lexer, zenop::BitAnd, *$1, *$3)); }
  | arit_expr EQ arit_expr { zenop::Compare(*$1, *$1, zenop::kEqual, *$3); FAIL_UNLESS(Succeeded(lexer, *$1)); }
  | arit_expr NE arit_expr { zenop::Compare(*$1, *$1, zenop::kNotEqual, *$3); FAIL_UNLESS(Succeeded(lexer, *$1)); }
  | arit_expr LT arit_expr { zenop::Compare(*$1, *$1, zenop::kLess, *$3); FAIL_UNLESS(Succeeded(lexer, *$1)); }
  | arit_expr GT arit_expr { zenop::Compare(*$1, *$1, zenop::kGreater, *$3); FAIL_UNLESS(Succeeded(lexer, *$1)); }
  | arit_expr LE arit_expr { zenop::Compare(*$1, *$1, zenop::kLessEqual, *$3); FAIL_UNLESS(Succeeded(lexer, *$1)); }
  | arit_expr GE arit_expr { zenop::Compare(*$1, *$1, zenop::kGreaterEqual, *$3); FAIL_UNLESS(Succeeded(lexer, *$1)); }
  ;

arit_expr
  : cast_expr
  | arit_expr LSH arit_expr { FAIL_UNLESS(Binary(lexer, zenop::ShiftLeft, *$1, *$3)); }
  | arit_expr RSH arit_expr { FAIL_UNLESS(Binary(lexer, zenop::ShiftRight, *$1, *$3)); }
  | arit_expr '+' arit_expr { zenop::Add(*$1, *$1, *$3, false); FAIL_UNLESS(Succeeded(lexer, *$1)); }
  | arit_expr '-' arit_expr { zenop::Subtract(*$1, *$1, *$3, false); FAIL_UNLESS(Succeeded(lexer, *$1)); }
  | arit_expr '*' arit_expr { FAIL_UNLESS(Binary(lexer, zenop::Multiply, *$1, *$3)); }
  | arit_expr '/' arit_expr { FAIL_UNLESS(Binary(lexer, zenop::Divide, *$1, *$3)); }
  | arit_expr '%' arit_expr { FAIL_UNLESS(Binary(lexer, zenop::Modulus, *$1, *$3)); }
  ;

cast_expr
  : unary_expr
  | '(' CAST ')' { lexer.PushMarker("(" + $2->GetName() + ")"); } cast_expr {
      zenop::CastTo(*$5, *$5, $2->GetName().c_str());
      lexer.PopMarker();
      if ($5->GetError()) {
        $5->SetSource($2->GetSourceStart(), $2->GetSourceEnd(), zenop::GetSourceLine(*$2));
        lexer.SetItemError(*$5);
        YYABORT;
      }
      $5->SetSource($2->GetSourceStart(), $5->GetSourceEnd(), 0);
      $$ = $5;
    }
  ;

unary_expr
  : postfix_expr
  | INCR unary_expr { zenop::IncDec(*$2, 1); FAIL_UNLESS(Succeeded(lexer, *$2)); $$ = $2; }
  | DECR unary_expr { zenop::IncDec(*$2, -1); FAIL_UNLESS(Succeeded(lexer, *$2)); $$ = $2; }
  | '+' cast_expr { $$ = $2; }
  | '-' cast_expr { zenop::Negate(*$1, *$2); FAIL_UNLESS(Succeeded(lexer, *$1)); }
  | NOT cast_expr { zenop::Not(*$1, *$2); FAIL_UNLESS(Succeeded(lexer, *$1)); }
  ;

postfix_expr
  : IDENTIFIER { zenop::LookupVariable(*$1, yychar, lexer); FAIL_UNLESS(Succeeded(lexer, *$1)); }
  | CAST { zenop::LookupVariable(*$1, yychar, lexer); FAIL_UNLESS(Succeeded(lexer, *$1)); }
  | CONSTANT { FAIL_UNLESS(Succeeded(lexer, *$1)); }
  | IDENTIFIER '(' { lexer.PushMarker("func(" + $1->GetName() + ")"); } paren_list {
      zenop::FunctionCall(*$1, *$1, *$4);
      lexer.PopMarker();
      FAIL_UNLESS(Succeeded(lexer, *$1));
    }
  | CAST '(' { lexer.PushMarker("func(" + $1->GetName() + ")"); } paren_list {
      zenop::FunctionCall(*$1, *$1, *$4);
      lexer.PopMarker();
      FAIL_UNLESS(Succeeded(lexer, *$1));
    }
  | postfix_expr '[' expression ']' { zenop::ArrayIndex(*$1, *$3, yychar, lexer); FAIL_UNLESS(Succeeded(lexer, *$1)); }
  | postfix_expr '{' expression '}' { zenop::HashIndex(*$1, *$3, yychar, lexer); FAIL_UNLESS(Succeeded(lexer, *$1)); }
  | postfix_expr '.' IDENTIFIER { zenop::MemberAccess(*$1, *$3, yychar, lexer); FAIL_UNLESS(Succeeded(lexer, *$1)); }
  | postfix_expr '.' CAST { zenop::MemberAccess(*$1, *$3, yychar, lexer); FAIL_UNLESS(Succeeded(lexer, *$1)); }
  | postfix_expr '.' IDENTIFIER '(' { lexer.PushMarker("method(" + $3->GetName() + ")"); } paren_list {
      zenop::MethodCall(*$1, *$3, *$1, *$6);
      lexer.PopMarker();
      FAIL_UNLESS(Succeeded(lexer, *$1));
    }
  | postfix_expr '.' CAST '(' { lexer.PushMarker("method(" + $3->GetName() + ")"); } paren_list {
      zenop::MethodCall(*$1, *$3, *$1, *$6);
      lexer.PopMarker();
      FAIL_UNLESS(Succeeded(lexer, *$1));
    }
  | postfix_expr INCR {
      $$ = HolderOf(lexer, *$1);
      zenop::IncDec(*$1, 1);
      FAIL_UNLESS(Succeeded(lexer, *$1));
    }
  | postfix_expr DECR {
      $$ = HolderOf(lexer, *$1);
      zenop::IncDec(*$1, -1);
      FAIL_UNLESS(Succeeded(lexer, *$1));
    }
  | '(' expression ')' { $$ = $2; SpanBetween(*$$, *$1, *$3); }
  | '[' arglist ']' { $$ = $2; SpanBetween(*$$, *$1, *$3); }
  | '{' hashlist '}' { $$ = $2; SpanBetween(*$$, *$1, *$3); }
  | '$' indirect { $$ = $2; }
  ;

indirect
  : IDENTIFIER { zenop::Indirect(*$1, yychar, lexer); FAIL_UNLESS(Succeeded(lexer, *$1)); }
  | CAST { zenop::Indirect(*$1, yychar, lexer); FAIL_UNLESS(Succeeded(lexer, *$1)); }
  | '(' expression ')' { $$ = $2; zenop::Indirect(*$$, yychar, lexer); FAIL_UNLESS(Succeeded(lexer, *$$)); }
  ;

named_arg
  : cond_expr
  | IDENTIFIER NAMES cond_expr { $$ = $3; $$->SetLowerName($1->GetName()); }
  | CAST NAMES cond_expr { $$ = $3; $$->SetLowerName($1->GetName()); }
  | '$' indirect NAMES cond_expr { $$ = $4; $$->SetLowerName($2->GetName()); }
  | CONSTANT NAMES cond_expr {
      $$ = $3;
      if ($1->GetValue()) {
        $$->SetLowerName($1->GetString());
      } else {
        $$->SetName(nullptr);
      }
    }
  ;

paren_list
  : arglist ')' { SpanBetween(*$1, *$1, *$2); }
  ;

arglist
  : %empty { $$ = lexer.NewHolder(); $$->SetList(); }
  | named_arg {
      FAIL_UNLESS(Succeeded(lexer, *$1));
      $$ = lexer.NewHolder();
      $$->SetList();
      AppendArgument(*$$, *$1);
    }
  | arglist ',' named_arg { FAIL_UNLESS(Succeeded(lexer, *$3)); AppendArgument(*$1, *$3); }
  ;

hashlist
  : %empty { $$ = lexer.NewHolder(); $$->SetHash(); }
  | named_arg { $$ = lexer.NewHolder(); $$->SetHash(); StoreEntry(*$$, *$1); }
  | hashlist ',' named_arg { StoreEntry(*$1, *$3); }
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
