"""Writes the MSXML benchmark's files into a directory: catalog.xml (about
200 KB), catalog.xsl (an HTML table of it) and big.xml (about 1 MB, no
double quotes, so that a page can hold it in a string literal)."""
import sys

out = sys.argv[1]
items = "".join(
    f"<item id='{i}' price='{i * 1.25:.2f}'><name>Item {i} &amp; co</name><tag>t{i % 7}</tag></item>\n"
    for i in range(1, 2600))
open(f"{out}/catalog.xml", "w").write(f"<?xml version='1.0'?>\n<catalog>\n{items}</catalog>\n")
open(f"{out}/catalog.xsl", "w").write(
    "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>\n"
    "<xsl:param name='title' select=\"'Catalog'\"/>\n"
    "<xsl:template match='/'><html><body><h1><xsl:value-of select='$title'/></h1><table>"
    "<xsl:for-each select='catalog/item[tag != \"t3\"]'><xsl:sort select='name'/>"
    "<tr><td><xsl:value-of select='@id'/></td><td><xsl:value-of select='name'/></td>"
    "<td><xsl:value-of select='format-number(@price, \"0.00\")'/></td></tr></xsl:for-each>"
    "</table></body></html></xsl:template>\n</xsl:stylesheet>\n")
rows = "".join(f"<row n='{i}'><a>value {i}</a><b>{i * 3}</b></row>\n" for i in range(1, 20000))
open(f"{out}/big.xml", "w").write(f"<rows>\n{rows}</rows>\n")
