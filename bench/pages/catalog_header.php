<html><head><title>Catalogue</title></head><body>
<h1>Catalogue &amp; prices</h1>
