<p>100 items shown.</p></body></html>
